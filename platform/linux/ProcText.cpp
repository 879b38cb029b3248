/*
 * Turns the text of /proc files, links and command lines into numbers, names and matches, with no
 * state between calls. The string_view results, and the comm of StatFields, point into the
 * arguments, so the caller's buffers must outlive them; ParseWindowsPath copies, since it rewrites
 * the separators. The functions that search a list take one line or entry per round and accept a
 * last one without its terminator.
 */
#include "platform/linux/ProcText.h"

#include <charconv>
#include <cstdio>
#include <iterator>
#include <limits>

namespace sentor::proc {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view FileName(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The value in kB of one "Key:   123 kB" line; nullopt when the key is absent.
std::optional<std::uint64_t> MemInfoField(std::string_view text, std::string_view key) {
  std::size_t at = 0;
  while (at < text.size()) {
    auto end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    // The colon must follow the key at once, so that a key never matches a longer name that begins
    // with it.
    if (line.size() <= key.size() || line.substr(0, key.size()) != key ||
        line[key.size()] != ':')
      continue;
    line.remove_prefix(key.size() + 1);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    std::uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(line.data(), line.data() + line.size(), value);
    // A matching line without a readable number ends the search; later lines are not tried.
    if (ec != std::errc() || ptr == line.data()) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

}  // namespace

std::optional<MemoryStatus> ParseMemInfo(std::string_view text) {
  const auto total = MemInfoField(text, "MemTotal");
  auto avail = MemInfoField(text, "MemAvailable");
  if (!avail) avail = MemInfoField(text, "MemFree");
  if (!total || *total == 0 || !avail) return std::nullopt;
  // Beyond this the figure in bytes no longer fits: no machine has it, so the text is not believed.
  if (*total > std::numeric_limits<std::uint64_t>::max() / 1024) return std::nullopt;
  // Capped at the total, so the subtraction below cannot wrap and the load stays within 0 to 100.
  const std::uint64_t available = *avail < *total ? *avail : *total;
  MemoryStatus status;
  // The limit on the total also keeps the product with 100 in range. A total of 8000 kB with 2000
  // available gives 6000 * 100 / 8000 = 75; fractions are dropped.
  status.load = static_cast<std::uint32_t>((*total - available) * 100 / *total);
  status.totalPhys = *total * 1024;
  status.availPhys = available * 1024;
  return status;
}

std::optional<std::uint64_t> ParseStatmResidentPages(std::string_view text) {
  const auto space = text.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view rest = text.substr(space + 1);
  std::uint64_t pages = 0;
  const auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), pages);
  if (ec != std::errc() || ptr == rest.data()) return std::nullopt;
  return pages;
}

// "7 (a) b) S 1" gives comm "a) b" and state 'S'. Text that ends right after the parenthesis still
// succeeds, with the state left at '?'.
std::optional<StatFields> ParseStat(std::string_view text) {
  const auto open = text.find('(');
  const auto close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open)
    return std::nullopt;
  StatFields fields;
  fields.comm = text.substr(open + 1, close - open - 1);
  if (close + 2 < text.size() && text[close + 1] == ' ') fields.state = text[close + 2];
  return fields;
}

// A comm below 15 bytes was not cut and is returned as it is. A process can rewrite its own argv,
// so argv[0] counts only where it continues the comm: "abcdefghijklmno" with
// "/opt/abcdefghijklmnopq" gives "abcdefghijklmnopq".
std::string_view SnapshotName(std::string_view comm, std::string_view cmdline) {
  if (comm.size() < kCommMax) return comm;
  const std::string_view argv0 = cmdline.substr(0, cmdline.find('\0'));
  const std::string_view full = FileName(argv0);
  if (full.size() > comm.size() && full.substr(0, comm.size()) == comm) return full;
  return comm;
}

std::string_view StripDeleted(std::string_view linkTarget) {
  constexpr std::string_view kDeleted = " (deleted)";
  if (linkTarget.size() > kDeleted.size() &&
      linkTarget.substr(linkTarget.size() - kDeleted.size()) == kDeleted)
    linkTarget.remove_suffix(kDeleted.size());
  return linkTarget;
}

std::string_view ExeFileName(std::string_view linkTarget) {
  return FileName(StripDeleted(linkTarget));
}

std::optional<WindowsPath> ParseWindowsPath(std::string_view path) {
  if (path.size() < 4 || path[1] != ':' || path[2] != '\\') return std::nullopt;
  const char letter = Lower(path[0]);
  if (letter < 'a' || letter > 'z') return std::nullopt;
  // The braces around the letter build a string of two characters; parentheses would select the
  // constructor that takes a count and a character.
  WindowsPath parsed{std::string{letter, ':'}, std::string(path.substr(3))};
  for (char& c : parsed.rest)
    if (c == '\\') c = '/';
  // Each part a name: no empty part, no "." or ".." that would climb out of the drive.
  std::string_view rest = parsed.rest;
  // A doubled or trailing separator leaves an empty part and refuses the path. A NUL is refused
  // too, as a C string would end there.
  while (true) {
    const auto slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos)
      return std::nullopt;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return parsed;
}

std::optional<std::string_view> EnvironValue(std::string_view environ, std::string_view key) {
  while (!environ.empty()) {
    const auto end = environ.find('\0');
    const std::string_view entry = environ.substr(0, end);
    environ = end == std::string_view::npos ? std::string_view() : environ.substr(end + 1);
    // The '=' check keeps "PATH" from matching "PATHS=x". The first match wins, and "KEY=" yields
    // an empty view, not nullopt.
    if (entry.size() > key.size() && entry.substr(0, key.size()) == key && entry[key.size()] == '=')
      return entry.substr(key.size() + 1);
  }
  return std::nullopt;
}

std::optional<std::int64_t> FlockHolder(std::string_view locks, unsigned major, unsigned minor,
                                        std::uint64_t inode) {
  // Device 8:1 with inode 1234 becomes "08:01:1234". Two 32-bit hex numbers, a 20-digit inode and
  // two colons make at most 38 characters, so the buffer never cuts it.
  char wanted[64];
  const int n = std::snprintf(wanted, sizeof wanted, "%02x:%02x:%llu", major, minor,
                              static_cast<unsigned long long>(inode));
  const std::string_view file(wanted, static_cast<std::size_t>(n));
  while (!locks.empty()) {
    const auto end = locks.find('\n');
    const std::string_view line = locks.substr(0, end);
    locks = end == std::string_view::npos ? std::string_view() : locks.substr(end + 1);
    // "N: FLOCK ADVISORY WRITE PID DEV:INO START END", split on runs of spaces.
    std::string_view fields[6];
    std::size_t count = 0, at = 0;
    while (count < std::size(fields) && at < line.size()) {
      const auto begin = line.find_first_not_of(' ', at);
      if (begin == std::string_view::npos) break;
      const auto stop = line.find(' ', begin);
      // On the last field stop is npos; the length is then still larger than what remains, and
      // substr clamps it.
      fields[count++] = line.substr(begin, stop - begin);
      at = stop == std::string_view::npos ? line.size() : stop;
    }
    // On a waiter's line "->" takes the second place, so the FLOCK comparison fails and the line
    // is skipped.
    if (count < 6 || fields[1] != "FLOCK" || fields[5] != file) continue;
    std::int64_t pid = 0;
    const char* const end4 = fields[4].data() + fields[4].size();
    const auto [ptr, ec] = std::from_chars(fields[4].data(), end4, pid);
    if (ec != std::errc() || ptr != end4) continue;
    return pid < 0 ? 0 : pid;
  }
  return std::nullopt;
}

// The word after the first "-p" or "/p" decides alone: if it is no valid pid the result is
// nullopt, even if another "-p" follows.
std::optional<std::uint32_t> ReportedPid(std::string_view cmdline) {
  bool next = false;
  while (!cmdline.empty()) {
    const auto end = cmdline.find('\0');
    const std::string_view word = cmdline.substr(0, end);
    cmdline = end == std::string_view::npos ? std::string_view() : cmdline.substr(end + 1);
    if (next) return ParsePid(word);
    next = word == "-p" || word == "/p";
  }
  return std::nullopt;
}

bool SameImageName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Refusing a leading zero excludes 0 and leaves one spelling per pid. "12a" fails because parsing
// stops before the end, and a number beyond 32 bits fails as out of range.
std::optional<std::uint32_t> ParsePid(std::string_view name) {
  if (name.empty() || name.front() == '0') return std::nullopt;
  std::uint32_t pid = 0;
  const auto [ptr, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (ec != std::errc() || ptr != name.data() + name.size()) return std::nullopt;
  return pid;
}

}  // namespace sentor::proc
