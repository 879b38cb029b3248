/*
 * Parses the text of a number field strictly into an int and builds the Korean messages for a
 * refused one.
 */
#include "ui/DataExchange.h"

#include <cstdint>
#include <limits>

namespace sentor {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::optional<int> ParseDialogInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const std::size_t firstDigit = i;
  std::int64_t value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i] - '0');
    // Stops before the 64-bit value can overflow on long input. The extra 1 admits 2147483648,
    // needed for -2147483648; without the minus it is refused by the range test below.
    if (value > std::int64_t{std::numeric_limits<int>::max()} + 1) return std::nullopt;
    ++i;
  }
  // No digit was read: the text was empty, blank, a lone sign or began with something else.
  if (i == firstDigit) return std::nullopt;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i != text.size()) return std::nullopt;
  if (negative) value = -value;
  if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min()) {
    return std::nullopt;
  }
  return static_cast<int>(value);
}

std::string NotAnIntegerMessage() { return "정수를 입력하십시오."; }

std::string OutOfRangeMessage(int minValue, int maxValue) {
  return std::to_string(minValue) + "에서 " + std::to_string(maxValue) +
         " 사이의 정수를 입력하십시오.";
}

}  // namespace sentor
