#pragma once
// Reading integers back from the dialog's edit controls the way the dialog framework does it.
#include <optional>
#include <string>
#include <string_view>

namespace sentor {

// A decimal integer with optional sign, blanks and tabs allowed around it; nullopt for empty
// text, anything else around the digits, or a value outside int.
std::optional<int> ParseDialogInt(std::string_view text);

// The messages shown when a field is refused.
std::string NotAnIntegerMessage();
std::string OutOfRangeMessage(int minValue, int maxValue);

}  // namespace sentor
