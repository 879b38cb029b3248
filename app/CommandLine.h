#pragma once
// Sentor's command line: options, and the plain arguments of which the first names the project
// directory. An option is a word starting with "-" (a lone "-" is an argument); "--" ends the
// options. Options carry a value only in the form "--name=value", so the word after an option
// is always an argument.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sentor {

struct CommandLine {
  std::vector<std::string> options;    // in order, "--" itself left out
  std::vector<std::string> arguments;  // in order

  bool Has(std::string_view option) const;
  // The project directory given on the command line, taken unchanged (also when empty).
  std::optional<std::string> FirstArgument() const;
};

// `words` without the program's own name.
CommandLine ParseCommandLine(const std::vector<std::string>& words);

}  // namespace sentor
