// The portable block kernel: eight 8-byte words at a time (SWAR, SIMD within a register).
#include <algorithm>
#include <bit>

#include "base/text_forms.h"
#include "base/words.h"
#include "numbers/numbers.h"
#include "numbers/scan/block_scan.h"
#include "numbers/scan/number_text.h"

namespace verdeel {

namespace {

// The high bits of the eight bytes as eight bits, the first byte's lowest.
std::uint64_t gather_high_bits(std::uint64_t bytes) {
  return ((bytes >> 7) * 0x0102040810204080ULL) >> 56;
}

// The value of the `length` (1 to 8) ASCII digits that start the little-endian `word`: the
// digits are moved to the top, behind leading zeros, and combined in pairs, fours and eights, each
// step a multiply-add in every lane of the word at once (SWAR). For "1234 ..." and length 4
// (bytes lowest first, after subtracting '0' and shifting):
//   bytes  0 0 0 0 1 2 3 4
//   pairs  0 . 0 . 12 . 34 .      x * 10 + (x >> 8), every second byte kept
//   fours  0 . . . 1234 . . .     x * 100 + (x >> 16), every second 16-bit lane kept
//   eight  1234                   x * 10000 + (x >> 32)
// REQUIRES: the first `length` bytes of `word` are ASCII digits.
// Guarded by BM_ScanNumbers/words/* (bench/micro.cpp).
std::uint32_t parse_eight(std::uint64_t word, unsigned length) {
  std::uint64_t x = (word - EVERY_BYTE * '0') << (8 * (8 - length));
  x = (x * 10 + (x >> 8)) & 0x00FF00FF00FF00FFULL;
  x = (x * 100 + (x >> 16)) & 0x0000FFFF0000FFFFULL;
  x = (x * 10000 + (x >> 32)) & 0xFFFFFFFFULL;
  return static_cast<std::uint32_t>(x);
}

// A worked example, the stretch "12 7  305\n" (digits and white space only), bit i for byte i:
//   digits  1101001110      the bytes that are digits
//   starts  1001001000      a digit after a non-digit (digits & ~(digits << 1))
//   ends    0101000010      a digit before a non-digit (digits & ~(digits >> 1)), not the last
//                           byte of the stretch, whose token may go on
// The k-th start and the k-th end bound the k-th token, which parse_eight reads as one word
// (with the two digits after eight added one by one): 12, 7, 305. It returns the bytes up to and
// with the white space after the last token it took.
// REQUIRES: as BlockScan (block_scan.h); `plain` bytes at `bytes` (0 to BLOCK_BYTES) are ASCII
// digits and ASCII white space, and bit i of `digits` is set for those that are digits.
// Guarded by BM_ScanNumbers/words/* (bench/micro.cpp).
std::size_t scan_plain_stretch(const unsigned char* bytes, std::uint64_t digits, std::size_t plain,
                               std::uint32_t* out, std::size_t& written) {
  written = 0;
  if (plain == 0) return 0;
  auto [starts, ends] = stretch_tokens(digits, plain);
  if (starts == 0) return plain;
  std::size_t done = static_cast<std::size_t>(std::countr_zero(starts));  // the white space before
  while (ends != 0) {
    const auto end = static_cast<unsigned>(std::countr_zero(ends));
    const auto start = static_cast<unsigned>(std::countr_zero(starts));
    const unsigned length = end - start + 1;
    std::uint64_t value = parse_eight(load_word(bytes + start), std::min(length, 8U));
    if (length > 8) {
      if (length > 10) break;
      for (unsigned i = start + 8; i <= end; ++i) value = value * 10 + (bytes[i] - unsigned{'0'});
      if (value > MAX_NUMBER) break;
    }
    out[written++] = static_cast<std::uint32_t>(value);
    ends &= ends - 1;
    starts &= starts - 1;
    done = end + 2;  // past the white space after it
  }
  return done;
}

}  // namespace

std::size_t scan_block_words(const unsigned char* bytes, std::uint32_t* out, std::size_t& written) {
  std::uint64_t digits = 0;
  std::size_t plain = 0;  // the bytes of whole words of digits and white space
  for (; plain < BLOCK_BYTES; plain += 8) {
    const std::uint64_t word = load_word(bytes + plain);
    if ((word & HIGH_BITS) != 0) break;
    const std::uint64_t digit = bytes_in_range(word, '0', '9');
    const std::uint64_t space =
        bytes_in_range(word, TAB, CARRIAGE_RETURN) | bytes_in_range(word, SPACE, SPACE);
    if ((digit | space) != HIGH_BITS) break;
    digits |= gather_high_bits(digit) << plain;
  }
  return scan_plain_stretch(bytes, digits, plain, out, written);
}

}  // namespace verdeel
