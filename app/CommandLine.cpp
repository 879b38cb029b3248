/*
 * Sorts the words into two lists in a single pass, each keeping the given order. Has compares
 * whole words, so asking for "--name=" does not find "--name=value".
 */
#include "app/CommandLine.h"

#include <algorithm>

namespace sentor {

bool CommandLine::Has(std::string_view option) const {
  return std::find(options.begin(), options.end(), option) != options.end();
}

std::optional<std::string> CommandLine::FirstArgument() const {
  if (arguments.empty()) return std::nullopt;
  return arguments.front();
}

CommandLine ParseCommandLine(const std::vector<std::string>& words) {
  CommandLine line;
  bool optionsEnded = false;
  for (const std::string& word : words) {
    // Only the first "--" is dropped; a second one is stored as an argument.
    if (!optionsEnded && word == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && word.size() > 1 && word.front() == '-') {
      line.options.push_back(word);
    } else {
      line.arguments.push_back(word);
    }
  }
  return line;
}

}  // namespace sentor
