// Fuzzes UTF-8 checking against a simple reference decoder that follows the standard's table of
// well-formed byte sequences: overlong forms, surrogates, code points above U+10FFFF and cut-off
// sequences are all malformed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/utf8.h"

using namespace verdeel;  // the program under test

namespace {

// The length of the well-formed sequence at data[i], or 0.
std::size_t well_formed_at(const std::uint8_t* data, std::size_t size, std::size_t i) {
  auto in = [&](std::size_t k, unsigned low, unsigned high) {
    return i + k < size && data[i + k] >= low && data[i + k] <= high;
  };
  unsigned b = data[i];
  if (b <= 0x7F) return 1;
  if (b >= 0xC2 && b <= 0xDF) return in(1, 0x80, 0xBF) ? 2 : 0;
  if (b == 0xE0) return in(1, 0xA0, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
  if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF)
    return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
  if (b == 0xED) return in(1, 0x80, 0x9F) && in(2, 0x80, 0xBF) ? 3 : 0;
  if (b == 0xF0) return in(1, 0x90, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
  if (b >= 0xF1 && b <= 0xF3)
    return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
  if (b == 0xF4) return in(1, 0x80, 0x8F) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t valid = 0;
  while (valid < size) {
    std::size_t n = well_formed_at(data, size, valid);
    if (n == 0) break;
    DecodedChar c = decode_utf8(text, valid);
    if (c.length != n) std::abort();
    valid += n;
  }
  Utf8Check check = check_utf8(text);
  if (check.valid != valid || is_valid_utf8(text) != (valid == size)) std::abort();
  if (valid < size && decode_utf8(text, valid).length != 1) std::abort();
  return 0;
}
