// The body of the block kernel for x86-64 processors with AVX-512 VBMI2 (Ice Lake, Zen 4 and
// later): the whole block in one register, and eight tokens parsed side by side.
//
// Included once by each build of the kernel, which gives it its intrinsics and VERDEEL_AVX512, the
// attribute of a function that uses them, and names the kernel: the program's
// (block_scan_avx512.cpp: the compiler's intrinsics, for the processor's instructions) and the
// tests' (tests/kernels/block_scan_avx512_emulated.cpp: portable stand-ins, for any processor).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "base/text_forms.h"
#include "numbers/numbers.h"
#include "numbers/scan/block_scan.h"
#include "numbers/scan/number_text.h"

namespace verdeel {

namespace {

// The decimal value of each 64-bit lane, whose eight bytes are digit values (0 to 9), the most
// significant first in memory: pairs, then fours, then eights (multiply-add, like parse_eight in
// the portable kernel, but eight lanes at once).
VERDEEL_AVX512 __m512i lane_values(__m512i digits) {
  const __m512i pairs = _mm512_maddubs_epi16(digits, _mm512_set1_epi16(0x010A));  // d0 * 10 + d1
  const __m512i fours = _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00010064));  // p0 * 100 + p1
  return _mm512_add_epi64(_mm512_mul_epu32(fours, _mm512_set1_epi64(10000)),
                          _mm512_srli_epi64(fours, 32));
}

// The block's bytes compared with a value, for find_wide_spaces.
struct Block512 {
  __m512i text;
  VERDEEL_AVX512 std::uint64_t equal(int value) const {
    return _mm512_cmpeq_epi8_mask(text, _mm512_set1_epi8(static_cast<char>(value)));
  }
  VERDEEL_AVX512 std::uint64_t from_x80_to_x8a() const {
    return _mm512_cmple_epu8_mask(_mm512_sub_epi8(text, _mm512_set1_epi8(static_cast<char>(0x80))),
                                  _mm512_set1_epi8(0x0A));
  }
};

// The bytes of the block's white space beyond ASCII, with every compare inlined (flatten): the
// compares are the kernel's, find_wide_spaces is not.
VERDEEL_AVX512 __attribute__((flatten)) inline std::uint64_t wide_spaces(__m512i text) {
  return find_wide_spaces(Block512{text});
}

// A worked example, the block "12 7  305\n..." (digits and white space only; a character of white
// space beyond ASCII is as many bytes of white space):
//   digits  11010011 1...     the bit of each byte that is a digit, the first byte's lowest
//   starts  10010010 ...      a digit after a non-digit
//   ends    01010001 ...      a digit before white space; the block's last byte may go on
// Compressing the byte positions 0..63 by `ends` and by `starts` lists where the tokens end
// (1, 3, 8) and start (0, 3, 6). Each token then gets a 64-bit lane: lane j gathers the eight
// bytes that end at its end (a byte permute, VBMI), those before its start zeroed (the mask of
// positions >= start), so the lane holds its digits right-aligned behind zeros: lane 0
// "00000012", lane 1 "00000007", lane 2 "00000305". lane_values turns eight lanes into eight
// values at once. A token of 9 to 16 digits takes a second lane of the eight bytes before those,
// worth 10^8 each; a longer one, or a value beyond 32 bits, ends the block before it.
// REQUIRES: as BlockScan (block_scan.h), and a processor with AVX-512 F, BW, VL, VBMI and VBMI2.
// Guarded by BM_ScanNumbers/avx512 (bench/micro.cpp).
VERDEEL_AVX512 inline std::size_t scan_avx512(const unsigned char* bytes, std::uint32_t* out,
                                              std::size_t& written) {
  written = 0;
  const __m512i text = _mm512_loadu_si512(bytes);
  const __m512i digit_values = _mm512_sub_epi8(text, _mm512_set1_epi8('0'));
  const std::uint64_t digits = _mm512_cmple_epu8_mask(digit_values, _mm512_set1_epi8(9));
  const std::uint64_t spaces = _mm512_cmpeq_epi8_mask(text, _mm512_set1_epi8(SPACE)) |
                               _mm512_cmple_epu8_mask(_mm512_sub_epi8(text, _mm512_set1_epi8(TAB)),
                                                      _mm512_set1_epi8(CARRIAGE_RETURN - TAB));
  const std::uint64_t other = ~(digits | spaces);
  auto plain = static_cast<std::size_t>(std::countr_zero(other));  // BLOCK_BYTES: all 64 plain
  // Only a block whose ASCII stops at a byte beyond it looks further: it may be white space.
  if (plain < BLOCK_BYTES && bytes[plain] >= 0x80)
    plain = static_cast<std::size_t>(std::countr_zero(other & ~wide_spaces(text)));
  if (plain == 0) return 0;
  const auto [starts, ends] = stretch_tokens(digits, plain);
  if (starts == 0) return plain;
  std::size_t count = static_cast<std::size_t>(std::popcount(ends));
  if (count == 0) return static_cast<std::size_t>(std::countr_zero(starts));

  const __m512i positions = _mm512_set_epi8(
      63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41,
      40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18,
      17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  const __m512i end_at = _mm512_maskz_compress_epi8(ends, positions);
  const __m512i start_at = _mm512_maskz_compress_epi8(starts, positions);
  // Byte k of lane j: token j of the round, and the byte k - 7 from its end.
  const __m512i lane_token = _mm512_set_epi64(
      0x0707070707070707, 0x0606060606060606, 0x0505050505050505, 0x0404040404040404,
      0x0303030303030303, 0x0202020202020202, 0x0101010101010101, 0);
  const __m512i from_end = _mm512_set1_epi64(0x00FFFEFDFCFBFAF9);  // byte k: k - 7
  for (std::size_t round = 0; round < count; round += 8) {
    const __m512i token = _mm512_add_epi8(lane_token, _mm512_set1_epi8(static_cast<char>(round)));
    const __m512i start = _mm512_permutexvar_epi8(token, start_at);
    const __m512i low_at = _mm512_add_epi8(_mm512_permutexvar_epi8(token, end_at), from_end);
    const __m512i high_at = _mm512_sub_epi8(low_at, _mm512_set1_epi8(8));
    const __mmask64 low_digits = _mm512_cmpge_epi8_mask(low_at, start);
    const __mmask64 high_digits = _mm512_cmpge_epi8_mask(high_at, start);
    __m512i values = lane_values(_mm512_maskz_permutexvar_epi8(low_digits, low_at, digit_values));
    // Tokens of this round that the block must leave to the ordinary path.
    __mmask8 refused = 0;
    if (high_digits != 0) {
      const __m512i high =
          lane_values(_mm512_maskz_permutexvar_epi8(high_digits, high_at, digit_values));
      values = _mm512_add_epi64(values, _mm512_mul_epu32(high, _mm512_set1_epi64(100000000)));
      refused =
          _mm512_cmpgt_epu64_mask(values, _mm512_set1_epi64(static_cast<long long>(MAX_NUMBER)));
      // More than 16 digits: the first byte of the high lane is a digit, and so is the one before.
      const __mmask64 longer =
          _mm512_cmpge_epi8_mask(_mm512_sub_epi8(high_at, _mm512_set1_epi8(1)), start);
      refused |= static_cast<__mmask8>(_pext_u64(longer, 0x0101010101010101));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + round), _mm512_cvtepi64_epi32(values));
    const std::size_t in_round = count - round < 8 ? count - round : 8;
    refused &= static_cast<__mmask8>((1U << in_round) - 1);
    if (refused != 0) {
      count = round + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(refused)));
      break;
    }
  }
  written = count;
  if (count == 0) return 0;
  // Where the white space after the last token taken starts.
  return static_cast<std::size_t>(
             std::countr_zero(_pdep_u64(std::uint64_t{1} << (count - 1), ends))) +
         1;
}

}  // namespace

}  // namespace verdeel
