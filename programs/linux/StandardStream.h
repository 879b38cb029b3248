#pragma once
// programs/linux: standard output or standard error written without ever waiting. A pipe nobody
// reads, a terminal stopped with Ctrl+S or a stuck journal would otherwise stop the thread that
// writes.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/linux/UniqueFd.h"

namespace sentor {

class StandardStream {
 public:
  // STDOUT_FILENO or STDERR_FILENO.
  explicit StandardStream(int fd);
  StandardStream(const StandardStream&) = delete;
  StandardStream& operator=(const StandardStream&) = delete;

  // The bytes taken now; 0 when the stream takes none now or is gone.
  std::size_t TryWrite(std::string_view bytes);

  // The journal collects this stream ($JOURNAL_STREAM names it), which reads a priority at the
  // start of each line.
  bool journal() const { return journal_; }

 private:
  int fd_;
  UniqueFd reopened_;
  bool socket_ = false;
  bool journal_ = false;
};

// The priority the journal takes from the start of a line (syslog's levels).
enum class Priority { Error = 3, Warning = 4, Info = 6 };

// `text` as one line of the stream: with its priority first when the journal reads it.
std::string StreamLine(const StandardStream& stream, Priority priority, std::string_view text);

// One line on standard error before the host's writer exists (start-up faults), with its priority
// when the journal reads it.
void StartupNote(Priority priority, std::string_view text);

}  // namespace sentor
