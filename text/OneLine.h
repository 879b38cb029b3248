#pragma once
#include <string>
#include <string_view>

namespace sentor {

// Outside text (a window title, a file name) made fit to be quoted in one log line: every C0
// control character and DEL becomes a blank, so a CR or LF cannot start a line of its own.
std::string OneLine(std::string_view text);

}  // namespace sentor
