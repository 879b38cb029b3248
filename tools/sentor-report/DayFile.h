#pragma once
// One day's log read whole, chunk by chunk. Only a plain file is read: a named pipe would block
// the reader forever and a device (a link to /dev/zero) never ends, so anything else found under
// a day's name is told, not opened.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sentor::report {

enum class DayRead {
  Done,
  NotAFile,  // `what` names what it is ("a named pipe", "a device", ...)
  Failed,    // `what` holds the system's reason
};

// `listed` is the type the folder's listing gave, links not followed (a hint: what is opened is
// checked again).
DayRead ReadDayFile(const std::filesystem::path& path, std::filesystem::file_type listed,
                    std::vector<char>& buffer, const std::function<void(std::string_view)>& chunk,
                    std::string& what);

}  // namespace sentor::report
