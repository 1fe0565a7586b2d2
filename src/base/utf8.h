// UTF-8: checking a text and stepping through its characters. Below every other layer: the
// dialogue, the balancer and the platform layer all use it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace verdeel {

// True when `text` is well-formed UTF-8: no stray continuation bytes, no truncated or overlong
// sequences, no surrogates and nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// Appends code point `c` (at most U+10FFFF) in UTF-8.
void append_utf8(std::string& out, char32_t c);

// The length of the sequence that `lead` starts (2 to 4), or 0 when it starts none (ASCII, a
// continuation byte, or a byte no well-formed sequence starts with).
std::size_t sequence_length(unsigned char lead);

struct Utf8Check {
  std::size_t valid = 0;   // the length of the longest prefix of whole, well-formed characters
  bool malformed = false;  // what follows is malformed; otherwise it is the start of a character
                           // cut off by the end of the text (or nothing)
};

// Checks `text`, which may end in the middle of a character.
Utf8Check check_utf8(std::string_view text);

struct DecodedChar {
  char32_t code_point;
  std::size_t length;  // bytes taken, at least 1
};

// Decodes the character that starts at `text[pos]`, which must be in range. A byte that does not
// start a well-formed sequence decodes as U+FFFD with length 1.
DecodedChar decode_utf8(std::string_view text, std::size_t pos);

}  // namespace verdeel
