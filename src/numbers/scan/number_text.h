// Unsigned decimal numbers as the numbers file and the group count answer hold them: the 32-bit
// limit, parsing, and the kinds of failure with their texts. These functions only compute.
#pragma once

#include <cstdint>
#include <string_view>

namespace verdeel {

// The largest number a file may hold, and the largest total a group may reach: 32 bits.
constexpr std::uint64_t MAX_NUMBER = 4294967295U;

enum class ParseFailure { None, Empty, InvalidDigit, PosOverflow };

struct ParsedNumber {
  std::uint64_t value = 0;
  ParseFailure failure = ParseFailure::None;
};

// Parses an optional "+" and decimal digits into a value of `bits` (32 or 64) bits. White space
// is not skipped. The first failing position decides the failure.
ParsedNumber parse_unsigned(std::string_view text, int bits);

// "cannot parse integer from empty string" and its kin.
std::string_view parse_error_text(ParseFailure failure);

}  // namespace verdeel
