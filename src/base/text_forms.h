// The text forms the whole program shares: white space and plain decimal numbers. These
// functions only compute.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace verdeel {

// ASCII's white space: the space, and the five controls from TAB to CARRIAGE_RETURN (tab, line
// feed, vertical tab, form feed, carriage return). The block kernels test for these three.
constexpr unsigned char SPACE = ' ';
constexpr unsigned char TAB = 0x09;
constexpr unsigned char CARRIAGE_RETURN = 0x0D;

// True for the six ASCII white space characters.
constexpr bool is_ascii_white_space(unsigned char c) {
  return c == SPACE || (c >= TAB && c <= CARRIAGE_RETURN);
}

// True for the 25 characters with the Unicode White_Space property (the six ASCII ones among
// them).
bool is_white_space(char32_t c);

// The length of the white space character at `text[pos]` (in range), or 0 when there is none.
std::size_t white_space_at(std::string_view text, std::size_t pos);

// `text` (UTF-8) without the white space at both ends.
std::string_view trim_white_space(std::string_view text);

// Appends `value` in plain decimal.
void append_decimal(std::string& out, std::uint64_t value);

}  // namespace verdeel
