// The text forms the whole program shares: white space and unsigned numbers. These functions only
// compute; they never write to the console or end the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// True for the 25 characters with the Unicode White_Space property.
bool is_white_space(char32_t c);

// `text` (UTF-8) without the white space at both ends.
std::string_view trim_white_space(std::string_view text);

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

// Appends `value` in plain decimal.
void append_decimal(std::string& out, std::uint64_t value);
