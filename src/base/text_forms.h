// The text forms the whole program shares: white space and plain decimal numbers. These
// functions only compute.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// True for the 25 characters with the Unicode White_Space property.
bool is_white_space(char32_t c);

// `text` (UTF-8) without the white space at both ends.
std::string_view trim_white_space(std::string_view text);

// Appends `value` in plain decimal.
void append_decimal(std::string& out, std::uint64_t value);
