#include "ini/IniText.h"

#include <cstdint>

namespace sentor::ini {
namespace {

// The profile functions count ^Z (the old DOS end-of-file mark) as a blank too.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '\x1a';
}

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// One line: its text is [begin, end), its ending ("\n" or "\r\n", none on an unterminated last
// line) is [end, next).
struct Line {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t next = 0;
};

std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t lf = text.find('\n', begin);
    if (lf == std::string_view::npos) {
      lines.push_back({begin, text.size(), text.size()});
      break;
    }
    const std::size_t end = (lf > begin && text[lf - 1] == '\r') ? lf - 1 : lf;
    lines.push_back({begin, end, lf + 1});
    begin = lf + 1;
  }
  return lines;
}

enum class Kind { Blank, Comment, Section, Entry };

struct Parsed {
  Kind kind = Kind::Blank;
  std::string_view name;   // section name, or entry name
  bool hasValue = false;   // the entry has an "="
  std::string_view value;
};

Parsed ParseLine(std::string_view line) {
  line = Trim(line);
  if (line.empty()) return {};
  if (line.front() == ';') return {Kind::Comment, line, false, {}};
  if (line.front() == '[') {
    // The name runs to the last "]"; a "[" line without one is an ordinary entry.
    const std::size_t close = line.rfind(']');
    if (close != std::string_view::npos) return {Kind::Section, line.substr(1, close - 1), false, {}};
  }
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return {Kind::Entry, line, false, {}};
  return {Kind::Entry, TrimRight(line.substr(0, eq)), true, TrimLeft(line.substr(eq + 1))};
}

class Document {
 public:
  explicit Document(std::string_view text) : text_(text), lines_(SplitLines(text)) {}

  std::string_view Text(std::size_t i) const {
    return text_.substr(lines_[i].begin, lines_[i].end - lines_[i].begin);
  }
  Parsed Parse(std::size_t i) const { return ParseLine(Text(i)); }
  const Line& At(std::size_t i) const { return lines_[i]; }
  std::size_t Count() const { return lines_.size(); }

  // Line index of the first header naming `section`, or Count().
  std::size_t FindSection(std::string_view section) const {
    section = Trim(section);
    for (std::size_t i = 0; i < Count(); ++i) {
      const Parsed p = Parse(i);
      if (p.kind == Kind::Section && SameName(p.name, section)) return i;
    }
    return Count();
  }

  // One past the last line of the section whose header is at `header`.
  std::size_t SectionEnd(std::size_t header) const {
    std::size_t i = header + 1;
    while (i < Count() && Parse(i).kind != Kind::Section) ++i;
    return i;
  }

  // Line index of the first entry named `key` in the section at `header`, or Count().
  std::size_t FindKey(std::size_t header, std::string_view key) const {
    key = Trim(key);
    const std::size_t end = SectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
      const Parsed p = Parse(i);
      if (p.kind == Kind::Entry && SameName(p.name, key)) return i;
    }
    return Count();
  }

  // The line ending new lines get: that of the first terminated line, CR LF in a file without one.
  std::string_view Eol() const {
    for (const Line& line : lines_) {
      if (line.next > line.end) return text_.substr(line.end, line.next - line.end);
    }
    return "\r\n";
  }

 private:
  std::string_view text_;
  std::vector<Line> lines_;
};

std::string_view DropQuotes(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

}  // namespace

std::optional<std::string> GetString(std::string_view text, std::string_view section,
                                     std::string_view key) {
  const Document doc(text);
  const std::size_t header = doc.FindSection(section);
  if (header == doc.Count()) return std::nullopt;
  const std::size_t line = doc.FindKey(header, key);
  if (line == doc.Count()) return std::nullopt;
  return std::string(DropQuotes(doc.Parse(line).value));
}

int ParseInt(const std::optional<std::string>& value, int defaultValue) {
  if (!value || value->empty()) return defaultValue;
  std::string_view s = TrimLeft(*value);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  std::uint32_t n = 0;
  while (!s.empty() && s.front() >= '0' && s.front() <= '9') {
    n = n * 10u + static_cast<std::uint32_t>(s.front() - '0');
    s.remove_prefix(1);
  }
  return static_cast<int>(negative ? 0u - n : n);
}

std::vector<std::string> GetSection(std::string_view text, std::string_view section) {
  const Document doc(text);
  std::vector<std::string> entries;
  const std::size_t header = doc.FindSection(section);
  if (header == doc.Count()) return entries;
  const std::size_t end = doc.SectionEnd(header);
  for (std::size_t i = header + 1; i < end; ++i) {
    const Parsed p = doc.Parse(i);
    if (p.kind != Kind::Entry) continue;
    std::string entry(p.name);
    if (p.hasValue) {
      entry += '=';
      entry += p.value;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::string SetString(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value) {
  const Document doc(text);
  value = TrimLeft(value);
  std::string result(text);

  const std::size_t header = doc.FindSection(section);
  if (header == doc.Count()) {
    const std::string_view eol = doc.Eol();
    if (!result.empty() && result.back() != '\n') result += eol;
    ((result += '[') += Trim(section)) += ']';
    result += eol;
    ((result += Trim(key)) += '=') += value;
    result += eol;
    return result;
  }

  const std::size_t found = doc.FindKey(header, key);
  if (found != doc.Count()) {
    const Parsed entry = doc.Parse(found);
    // Writing the value it already has leaves the file alone, as the profile functions do.
    if (entry.hasValue && entry.value == value) return result;
    // The name keeps the spelling the file gives it.
    std::string line(entry.name);
    (line += '=') += value;
    const Line& at = doc.At(found);
    return result.replace(at.begin, at.end - at.begin, line);
  }

  // After the last entry, so that blank lines and comments ahead of the next section stay there.
  std::size_t anchor = header;
  const std::size_t end = doc.SectionEnd(header);
  for (std::size_t i = header + 1; i < end; ++i) {
    if (doc.Parse(i).kind == Kind::Entry) anchor = i;
  }
  const Line& at = doc.At(anchor);
  std::string line(Trim(key));
  (line += '=') += value;
  if (at.next > at.end) {
    line += text.substr(at.end, at.next - at.end);
    return result.insert(at.next, line);
  }
  const std::string_view eol = doc.Eol();
  return ((result += eol) += line) += eol;
}

}  // namespace sentor::ini
