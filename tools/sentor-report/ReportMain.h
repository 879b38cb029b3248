#pragma once
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace sentor::report {

// The program with its arguments in UTF-8; `toPath` makes a path of an argument, `out` is
// standard output in binary mode. The exit status.
int RunReport(const std::vector<std::string>& args,
              const std::function<std::filesystem::path(const std::string&)>& toPath, std::FILE* out);

}  // namespace sentor::report
