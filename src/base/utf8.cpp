#include "base/utf8.h"

#include <cstdint>
#include <cstring>

#include "base/words.h"

namespace verdeel {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// True when `rest` is a lead byte and fewer continuation bytes than it needs, and nothing else.
bool is_cut_off(std::string_view rest) {
  std::size_t needed = sequence_length(static_cast<unsigned char>(rest[0]));
  if (needed == 0 || rest.size() >= needed) return false;
  for (std::size_t i = 1; i < rest.size(); ++i)
    if (!is_continuation(static_cast<unsigned char>(rest[i]))) return false;
  return true;
}

}  // namespace

std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

DecodedChar decode_utf8(std::string_view text, std::size_t pos) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t left = text.size() - pos;
  unsigned char lead = bytes[pos];
  if (lead < 0x80) return {lead, 1};

  const std::size_t length = sequence_length(lead);
  if (length == 0 || left < length) return {REPLACEMENT, 1};
  // The payload bits of the lead byte, and the smallest code point that needs this length.
  char32_t code_point = lead & (0x7FU >> length);
  const char32_t minimum = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  for (std::size_t i = 1; i < length; ++i) {
    unsigned char byte = bytes[pos + i];
    if (!is_continuation(byte)) return {REPLACEMENT, 1};
    code_point = (code_point << 6) | (byte & 0x3FU);
  }
  if (code_point < minimum || code_point > 0x10FFFF ||
      (code_point >= 0xD800 && code_point <= 0xDFFF))
    return {REPLACEMENT, 1};
  return {code_point, length};
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

Utf8Check check_utf8(std::string_view text) {
  const char* data = text.data();
  const std::size_t size = text.size();
  std::size_t pos = 0;
  while (pos < size) {
    // Four words at once while the text is ASCII, which the compiler can do in one vector.
    while (pos + 32 <= size) {
      std::uint64_t words[4];
      std::memcpy(words, data + pos, 32);
      if (((words[0] | words[1] | words[2] | words[3]) & HIGH_BITS) != 0) break;
      pos += 32;
    }
    if (pos == size) break;
    if (pos + 8 <= size) {
      std::uint64_t word;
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
    if (c.length == 1) return {pos, !is_cut_off(text.substr(pos))};
    pos += c.length;
  }
  return {size, false};
}

bool is_valid_utf8(std::string_view text) { return check_utf8(text).valid == text.size(); }

}  // namespace verdeel
