/*
 * Recognises white space by code point and trims UTF-8 text by decoding it from front to back. A
 * malformed byte decodes as U+FFFD, so it counts as text and is never trimmed.
 */
#include "base/text_forms.h"

#include <charconv>
#include <cstdint>

#include "base/utf8.h"

namespace verdeel {

bool is_white_space(char32_t c) {
  if (c <= SPACE) return is_ascii_white_space(static_cast<unsigned char>(c));
  if (c < 0x85) return false;
  if (c == 0x85 || c == 0xA0 || c == 0x1680) return true;
  if (c >= 0x2000 && c <= 0x200A) return true;
  return c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::size_t white_space_at(std::string_view text, std::size_t pos) {
  const auto byte = static_cast<unsigned char>(text[pos]);
  if (byte < 0x80) return is_ascii_white_space(byte) ? 1 : 0;
  const DecodedChar c = decode_utf8(text, pos);
  return is_white_space(c.code_point) ? c.length : 0;
}

std::string_view trim_white_space(std::string_view text) {
  // These starting values mean that no other character has been seen; for text of white space
  // alone they stay, and the result is empty.
  std::size_t start = text.size();
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    DecodedChar c = decode_utf8(text, pos);
    if (!is_white_space(c.code_point)) {
      if (start == text.size()) start = pos;
      end = pos + c.length;
    }
    pos += c.length;
  }
  return start < end ? text.substr(start, end - start) : std::string_view();
}

void append_decimal(std::string& out, std::uint64_t value) {
  // Enough for the largest value, 18446744073709551615, so to_chars cannot run out of room.
  char digits[20];
  char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

}  // namespace verdeel
