#pragma once
// An output beside the log file (a service's standard output or error) that never holds up the
// thread writing to it. Lines wait in a bounded buffer and leave as fast as the output takes
// them; a line that finds the buffer full is dropped from this output only and counted, and the
// output says how many, in their place, once what waited has left.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace sentor {

class LineOutput {
 public:
  // Writes what the output takes now and never waits: the number of bytes taken, 0 when it
  // takes none now (full, or gone for good).
  using Writer = std::function<std::size_t(std::string_view)>;
  // The line, with its end, that stands for `dropped` lines.
  using DropNote = std::function<std::string(std::uint64_t dropped)>;

  static constexpr std::size_t kDefaultCapacity = 64 * 1024;

  LineOutput(Writer write, DropNote note, std::size_t capacity = kDefaultCapacity)
      : write_(std::move(write)), note_(std::move(note)), capacity_(capacity) {}

  // One whole line with its end; from any thread.
  void Write(std::string_view line);
  // Hands on what waits. Call it now and then, so that the buffer drains and the drop note comes
  // out even when no new line does.
  void Flush();

  std::uint64_t dropped();

 private:
  void Send();
  bool TakeNote(std::size_t roomAfter);

  std::mutex mutex_;
  Writer write_;
  DropNote note_;
  std::size_t capacity_;
  std::string pending_;  // whole lines; the first may have left in part
  std::uint64_t dropped_ = 0;
};

}  // namespace sentor
