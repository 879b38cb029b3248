#include "programs/linux/StandardStream.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>

namespace sentor {
namespace {

// $JOURNAL_STREAM is "DEVICE:INODE" of the stream systemd connected to the journal.
bool IsJournal(const struct stat& st) {
  const char* named = std::getenv("JOURNAL_STREAM");
  if (named == nullptr) return false;
  const std::string_view text(named);
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  unsigned long long dev = 0, ino = 0;
  const auto d = std::from_chars(text.data(), text.data() + colon, dev);
  const auto i = std::from_chars(text.data() + colon + 1, text.data() + text.size(), ino);
  return d.ec == std::errc() && d.ptr == text.data() + colon && i.ec == std::errc() &&
         i.ptr == text.data() + text.size() && dev == st.st_dev && ino == st.st_ino;
}

}  // namespace

StandardStream::StandardStream(int fd) : fd_(fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return;
  if (S_ISSOCK(st.st_mode)) {
    // A socket (the journal's stream among them) takes a per-call flag.
    socket_ = true;
    journal_ = IsJournal(st);
    return;
  }
  if (!S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode)) return;  // a file never waits for a reader
  // Pipes and terminals: a description of our own, opened non-blocking, so the flag does not
  // reach the shell or whoever else shares the inherited one.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  reopened_.reset(::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (reopened_) {
    fd_ = reopened_.get();
    return;
  }
  // Not ours to open again (a pipe of another user): the shared description must do.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags != -1) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

std::size_t StandardStream::TryWrite(std::string_view bytes) {
  for (;;) {
    const ssize_t n = socket_ ? ::send(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                              : ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
}

std::string StreamLine(const StandardStream& stream, Priority priority, std::string_view text) {
  std::string line;
  line.reserve(text.size() + 4);
  if (stream.journal()) {
    line += '<';
    line += static_cast<char>('0' + static_cast<int>(priority));
    line += '>';
  }
  line += text;
  line += '\n';
  return line;
}

void StartupNote(Priority priority, std::string_view text) {
  StandardStream err(STDERR_FILENO);
  const std::string line = StreamLine(err, priority, text);
  std::string_view rest(line);
  // Start-up has no thread to keep going; a stream that takes nothing for a while loses the line.
  for (int tries = 0; !rest.empty() && tries < 100; ++tries) {
    rest.remove_prefix(err.TryWrite(rest));
    if (!rest.empty()) ::usleep(1000);
  }
}

}  // namespace sentor
