/*
 * Reads a token left to right into a value or the first failure met, which parse_error_text puts
 * into words; scan_numbers comes here for tokens its faster paths leave.
 */
#include "numbers/scan/number_text.h"

#include <cstdint>
#include <limits>

namespace verdeel {

ParsedNumber parse_unsigned(std::string_view text, int bits) {
  if (text.empty()) return {0, ParseFailure::Empty};
  if (text == "+" || text == "-") return {0, ParseFailure::InvalidDigit};
  if (text.front() == '+') text.remove_prefix(1);

  const std::uint64_t max = bits == 32 ? MAX_NUMBER : std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (char ch : text) {
    // A character below '0' wraps to a large unsigned value, so one comparison rejects both sides.
    auto digit = static_cast<unsigned>(static_cast<unsigned char>(ch) - '0');
    if (digit > 9) return {0, ParseFailure::InvalidDigit};
    // Tested before the multiply, which could wrap: at 64 bits, 1844674407370955161 can take a 5
    // but not a 6.
    if (value > (max - digit) / 10) return {0, ParseFailure::PosOverflow};
    value = value * 10 + digit;
  }
  return {value, ParseFailure::None};
}

std::string_view parse_error_text(ParseFailure failure) {
  switch (failure) {
    case ParseFailure::Empty: return "cannot parse integer from empty string";
    case ParseFailure::InvalidDigit: return "invalid digit found in string";
    case ParseFailure::PosOverflow: return "number too large to fit in target type";
    case ParseFailure::None: break;
  }
  return "";
}

}  // namespace verdeel
