#pragma once
// Cuts a byte stream into lines as it arrives, holding at most one line: a line longer than the
// limit is given up (reported once as damaged), so no file, however made, can make the reader
// hold more.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace sentor::report {

class LineSplitter {
 public:
  // `whole` is false for a line given up for its length, or a last line without its end.
  using Sink = std::function<void(std::string_view line, bool whole)>;
  static constexpr std::size_t kMaxLine = 64 * 1024;

  explicit LineSplitter(Sink sink, std::size_t maxLine = kMaxLine)
      : sink_(std::move(sink)), maxLine_(maxLine) {}

  void Feed(std::string_view bytes);
  void End();  // the end of one file

 private:
  Sink sink_;
  std::size_t maxLine_;
  std::string pending_;
  bool overlong_ = false;
};

}  // namespace sentor::report
