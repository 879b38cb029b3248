// Windows keeps named pipes and devices out of folders, so a day's name holds a file or a
// folder; a link is followed only to a file.
#include "../DayFile.h"

#include <fstream>
#include <system_error>

namespace sentor::report {

DayRead ReadDayFile(const std::filesystem::path& path, std::filesystem::file_type,
                    std::vector<char>& buffer, const std::function<void(std::string_view)>& chunk,
                    std::string& what) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error) {
    what = error.message();
    return DayRead::Failed;
  }
  if (!std::filesystem::is_regular_file(status)) {
    what = std::filesystem::is_directory(status) ? "a folder" : "not a plain file";
    return DayRead::NotAFile;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    what = "cannot be opened";
    return DayRead::Failed;
  }
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    if (in.gcount() > 0) chunk(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
  }
  if (in.bad()) {
    what = "read error";
    return DayRead::Failed;
  }
  return DayRead::Done;
}

}  // namespace sentor::report
