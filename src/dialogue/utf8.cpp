/*
 * Decodes UTF-8 one character at a time and checks whole texts with the same decoder. A malformed
 * sequence yields U+FFFD with length 1, so a caller can step on by one byte, and validation takes
 * that length as its failure signal.
 */
#include "dialogue/utf8.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// Eight bytes at once: any byte with its high bit set ends the ASCII fast path.
constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

// `pos` must be below text.size(), since the lead byte is read before any length check.
DecodedChar decode_utf8(std::string_view text, std::size_t pos) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t left = text.size() - pos;
  unsigned char lead = bytes[pos];
  if (lead < 0x80) return {lead, 1};

  std::size_t length = 0;
  char32_t code_point = 0;
  char32_t minimum = 0;
  // Leads C0 and C1 could only start overlong forms, and those above F4 only values past U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code_point = lead & 0x1Fu, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code_point = lead & 0x0Fu, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code_point = lead & 0x07u, minimum = 0x10000;
  } else {
    return {REPLACEMENT, 1};
  }
  if (left < length) return {REPLACEMENT, 1};
  for (std::size_t i = 1; i < length; ++i) {
    unsigned char byte = bytes[pos + i];
    if (!is_continuation(byte)) return {REPLACEMENT, 1};
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    code_point = (code_point << 6) | (byte & 0x3Fu);
  }
  // `minimum` rejects overlong forms: E0 80 80 decodes to 0, below 0x800.
  if (code_point < minimum || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF))
    return {REPLACEMENT, 1};
  return {code_point, length};
}

bool is_valid_utf8(std::string_view text) {
  const char* data = text.data();
  std::size_t size = text.size();
  std::size_t pos = 0;
  while (pos < size) {
    if (pos + 8 <= size) {
      std::uint64_t word;
      // Copying avoids an unaligned read through a cast pointer.
      std::memcpy(&word, data + pos, 8);
      if ((word & HIGH_BITS) == 0) {
        pos += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(data[pos]) < 0x80) {
      ++pos;
      continue;
    }
    DecodedChar c = decode_utf8(text, pos);
    // U+FFFD itself is three bytes long; length 1 means the byte was bad.
    if (c.length == 1) return false;
    pos += c.length;
  }
  return true;
}
