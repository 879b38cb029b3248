#include "../ReportMain.h"

int main(int argc, char** argv) {
  // Arguments are taken as the bytes they are; a path is whatever the file system holds.
  return sentor::report::RunReport(std::vector<std::string>(argv + 1, argv + argc),
                                   [](const std::string& a) { return std::filesystem::path(a); },
                                   stdout);
}
