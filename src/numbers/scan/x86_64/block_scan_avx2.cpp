// The block kernel for x86-64 processors with AVX2 (Haswell, Zen and later): the 64 bytes are
// sorted into digits, white space and the rest in two 32-byte registers; then the tokens are
// turned into values in vector registers, with shuffle tables and multiply-adds, four at a time
// when they are short and two at a time when they are long.
#include <immintrin.h>

#include <array>
#include <bit>
#include <cstdint>

#include "base/text_forms.h"
#include "numbers/numbers.h"
#include "numbers/scan/number_text.h"
#include "numbers/scan/x86_64/block_kernels.h"

#define VERDEEL_AVX2 __attribute__((target("avx2,bmi,popcnt")))

namespace verdeel {

namespace {

// The bytes of `text` in [low, low + span]: those for which min(byte - low, span) is byte - low
// (unsigned), all ones each.
VERDEEL_AVX2 inline __m256i in_range(__m256i text, char low, char span) {
  const __m256i offset = _mm256_sub_epi8(text, _mm256_set1_epi8(low));
  return _mm256_cmpeq_epi8(_mm256_min_epu8(offset, _mm256_set1_epi8(span)), offset);
}

// The bit of each of the 32 bytes at `bytes` that is an ASCII digit, and of each that is ASCII
// white space, the first byte's lowest.
struct Kinds {
  std::uint32_t digits;
  std::uint32_t spaces;
};
VERDEEL_AVX2 inline __m256i load32(const unsigned char* bytes) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
}
VERDEEL_AVX2 inline Kinds kinds_of(const unsigned char* bytes) {
  const __m256i text = load32(bytes);
  const __m256i digit = in_range(text, '0', 9);
  const __m256i space = _mm256_or_si256(in_range(text, TAB, CARRIAGE_RETURN - TAB),
                                        _mm256_cmpeq_epi8(text, _mm256_set1_epi8(SPACE)));
  return {static_cast<std::uint32_t>(_mm256_movemask_epi8(digit)),
          static_cast<std::uint32_t>(_mm256_movemask_epi8(space))};
}

// The block's two halves compared with a value, for find_wide_spaces.
struct Block256 {
  __m256i low;
  __m256i high;
  VERDEEL_AVX2 static std::uint64_t bits_of(__m256i low_mask, __m256i high_mask) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(low_mask)) |
           std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high_mask))} << 32;
  }
  VERDEEL_AVX2 std::uint64_t equal(int value) const {
    const __m256i wanted = _mm256_set1_epi8(static_cast<char>(value));
    return bits_of(_mm256_cmpeq_epi8(low, wanted), _mm256_cmpeq_epi8(high, wanted));
  }
  VERDEEL_AVX2 std::uint64_t from_x80_to_x8a() const {
    return bits_of(in_range(low, static_cast<char>(0x80), 0x0A),
                   in_range(high, static_cast<char>(0x80), 0x0A));
  }
};

// The bytes of the block's white space beyond ASCII, with every compare inlined (flatten): the
// compares are the kernel's, find_wide_spaces is not.
VERDEEL_AVX2 __attribute__((flatten)) std::uint64_t wide_spaces(const unsigned char* bytes) {
  return find_wide_spaces(Block256{load32(bytes), load32(bytes + 32)});
}

// The shuffles of the short tokens: for the bits of token ends among eight positions (at most
// four, since an end is followed by white space), a PSHUFB control that gives the k-th end its
// own 32-bit lane: the byte at the end and the three before it, the last digit lowest. The
// eight positions sit at bytes 4 to 11 of a 16-byte window, so that the three bytes before the
// first of them are in it too. 0x80 makes a zero byte.
using Shuffle = std::array<std::uint8_t, 16>;
constexpr std::array<Shuffle, 256> short_shuffles() {
  std::array<Shuffle, 256> table{};
  for (unsigned ends = 0; ends < 256; ++ends) {
    table[ends].fill(0x80);
    unsigned lane = 0;
    for (unsigned position = 0; position < 8 && lane < 4; ++position) {
      if (((ends >> position) & 1) == 0) continue;
      for (unsigned byte = 0; byte < 4; ++byte)
        table[ends][4 * lane + byte] = static_cast<std::uint8_t>(position + 4 - byte);
      ++lane;
    }
  }
  return table;
}
alignas(64) constexpr std::array<Shuffle, 256> SHORT_SHUFFLES = short_shuffles();

// The shuffles of the long tokens: for a token of `length` (1 to 10) digits at the start of a
// 16-byte window, a PSHUFB control that reverses them, the last digit first, and zeroes the rest.
constexpr std::array<Shuffle, 11> long_shuffles() {
  std::array<Shuffle, 11> table{};
  for (unsigned length = 0; length <= 10; ++length) {
    table[length].fill(0x80);
    for (unsigned byte = 0; byte < length; ++byte)
      table[length][byte] = static_cast<std::uint8_t>(length - 1 - byte);
  }
  return table;
}
alignas(64) constexpr std::array<Shuffle, 11> LONG_SHUFFLES = long_shuffles();

VERDEEL_AVX2 inline __m128i load16(const void* bytes) {
  return _mm_loadu_si128(static_cast<const __m128i*>(bytes));
}

// Digit values (the last digit lowest, bytes past a token's first digit zero or with the high bit
// set) to the values of their 32-bit lanes, four digits each: pairs, then fours, each step a
// multiply-add (PMADDUBSW, PMADDWD), as parse_eight does in the portable kernel.
VERDEEL_AVX2 inline __m256i four_digit_values(__m256i digits) {
  const __m256i pairs = _mm256_maddubs_epi16(digits, _mm256_set1_epi16(0x0A01));  // d0 + 10 d1
  return _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00640001));                 // p0 + 100 p1
}

// Every token ends within four bytes of its first digit. Each 16-byte half of a register takes the
// window of eight positions and gives their tokens four 32-bit lanes (SHORT_SHUFFLES). A lane holds
// the token's digit values behind what came before it in the window: white space, or digits of
// the token before, with white space between. Each byte that is no digit has its high bit set:
// ASCII white space minus '0' has it, and a byte of white space beyond ASCII, which may not, is
// given it where the block holds such (`WIDE_SPACES`). So a lane keeps its bytes below the first
// whose high bit is set, and four_digit_values makes them the value.
// For the 8 positions "12 7  30" of bytes 0 to 7, the ends are at 1 and 3:
//   lane 0  bytes 1, 0, -1, -2   "2", "1", zero, zero     12
//   lane 1  bytes 3, 2, 1, 0     "7", " ", "2", "1"       7 (cut at the space)
// The lanes are stored whole, four values, and the output moves on by the ends' count.
// REQUIRES: every token ending in `ends` has at most four digits, and the bytes up to the last
// end are digits and white space.
template <bool WIDE_SPACES>
VERDEEL_AVX2 std::size_t short_tokens(const unsigned char* bytes, std::uint64_t ends,
                                      std::uint32_t* out, std::size_t& written) {
  const __m256i zero_digit = _mm256_set1_epi8('0');
  const __m256i high_bits = _mm256_set1_epi32(static_cast<int>(0x80808080U));
  const __m256i one = _mm256_set1_epi32(1);
  // Counted here, not in `written`: the vector stores may alias it, and would make every count
  // wait for the store before it.
  std::size_t count = 0;
  for (std::size_t group = 0; group < 8; group += 2) {
    // The window of positions 8 * group ... starts four bytes before them; the first window's
    // four bytes before the block are zero, which is no digit.
    const __m128i low =
        group == 0 ? _mm_slli_si128(load16(bytes), 4) : load16(bytes + 8 * group - 4);
    const __m256i text =
        _mm256_inserti128_si256(_mm256_castsi128_si256(low), load16(bytes + 8 * group + 4), 1);
    const auto low_ends = static_cast<unsigned>((ends >> (8 * group)) & 0xFF);
    const auto high_ends = static_cast<unsigned>((ends >> (8 * group + 8)) & 0xFF);
    const __m256i control =
        _mm256_inserti128_si256(_mm256_castsi128_si256(load16(SHORT_SHUFFLES[low_ends].data())),
                                load16(SHORT_SHUFFLES[high_ends].data()), 1);
    __m256i values_of = _mm256_sub_epi8(text, zero_digit);
    // 10 and more (unsigned) plus 118 reaches 128: the high bit of each byte that is no digit.
    if (WIDE_SPACES)
      values_of = _mm256_or_si256(
          values_of, _mm256_and_si256(_mm256_adds_epu8(values_of, _mm256_set1_epi8(118)),
                                      _mm256_set1_epi8(static_cast<char>(0x80))));
    const __m256i lanes = _mm256_shuffle_epi8(values_of, control);
    // The lowest high bit of each lane, and the bytes below it.
    const __m256i high = _mm256_and_si256(lanes, high_bits);
    const __m256i lowest = _mm256_and_si256(high, _mm256_sub_epi32(_mm256_setzero_si256(), high));
    const __m256i keep = _mm256_sub_epi32(_mm256_srli_epi32(lowest, 7), one);
    const __m256i values = four_digit_values(_mm256_and_si256(lanes, keep));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + count), _mm256_castsi256_si128(values));
    count += static_cast<std::size_t>(std::popcount(low_ends));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + count), _mm256_extracti128_si256(values, 1));
    count += static_cast<std::size_t>(std::popcount(high_ends));
  }
  written = count;
  // Where the white space after the last token starts.
  return static_cast<std::size_t>(63 - std::countl_zero(ends)) + 1;
}

// The values of the two tokens of `length0` and `length1` (1 to 10) digits that start at `first`
// and `second`: each window reversed into its half of a register (LONG_SHUFFLES), its fours of
// digits packed to 16 bits and paired into eights (g0 + 10^4 g1, g2), and g2 10^8 added in 64 bits.
struct TwoValues {
  std::uint64_t first;
  std::uint64_t second;
};
VERDEEL_AVX2 inline TwoValues two_values(const unsigned char* first, std::size_t length0,
                                         const unsigned char* second, std::size_t length1) {
  const __m256i text =
      _mm256_inserti128_si256(_mm256_castsi128_si256(load16(first)), load16(second), 1);
  const __m256i control =
      _mm256_inserti128_si256(_mm256_castsi128_si256(load16(LONG_SHUFFLES[length0].data())),
                              load16(LONG_SHUFFLES[length1].data()), 1);
  const __m256i digits = _mm256_shuffle_epi8(_mm256_sub_epi8(text, _mm256_set1_epi8('0')), control);
  const __m256i fours = four_digit_values(digits);
  const __m256i eights = _mm256_madd_epi16(_mm256_packus_epi32(fours, fours),
                                           _mm256_set1_epi32(0x27100001));  // g0 + 10000 g1
  const __m256i high =
      _mm256_mul_epu32(_mm256_srli_epi64(eights, 32), _mm256_set1_epi64x(100000000));
  const __m256i values =
      _mm256_add_epi64(high, _mm256_and_si256(eights, _mm256_set1_epi64x(0xFFFFFFFF)));
  return {static_cast<std::uint64_t>(_mm256_extract_epi64(values, 0)),
          static_cast<std::uint64_t>(_mm256_extract_epi64(values, 2))};
}

// The most digits the long path reads, and the last start it reads them from: its 16-byte window
// must stay within the BLOCK_READ_BYTES readable bytes.
constexpr std::size_t LONG_DIGITS = 10;
constexpr std::size_t LAST_LONG_START = BLOCK_READ_BYTES - 16;

// The tokens two at a time, as two_values reads them. A token longer than LONG_DIGITS, or whose
// value is beyond 32 bits, or that starts too late for its window, ends the block before it.
// REQUIRES: as BlockScan, with the starts and ends of the plain stretch's tokens.
VERDEEL_AVX2 std::size_t long_tokens(const unsigned char* bytes, std::uint64_t starts,
                                     std::uint64_t ends, std::uint32_t* out, std::size_t& written) {
  std::size_t done = static_cast<std::size_t>(std::countr_zero(starts));  // the white space before
  std::size_t count = 0;
  while (ends != 0) {
    const auto start0 = static_cast<std::size_t>(std::countr_zero(starts));
    const auto end0 = static_cast<std::size_t>(std::countr_zero(ends));
    const std::size_t length0 = end0 - start0 + 1;
    if (length0 > LONG_DIGITS || start0 > LAST_LONG_START) break;
    starts &= starts - 1;
    ends &= ends - 1;
    // The second of the pair, or the first again when there is none it can take.
    std::size_t start1 = start0;
    std::size_t length1 = length0;
    bool pair = false;
    if (ends != 0) {
      start1 = static_cast<std::size_t>(std::countr_zero(starts));
      length1 = static_cast<std::size_t>(std::countr_zero(ends)) - start1 + 1;
      pair = length1 <= LONG_DIGITS && start1 <= LAST_LONG_START;
      if (!pair) {
        start1 = start0;
        length1 = length0;
      }
    }
    const TwoValues values = two_values(bytes + start0, length0, bytes + start1, length1);
    if (values.first > MAX_NUMBER) break;
    out[count++] = static_cast<std::uint32_t>(values.first);
    done = end0 + 1;
    if (!pair || values.second > MAX_NUMBER) break;
    out[count++] = static_cast<std::uint32_t>(values.second);
    done = start1 + length1;
    starts &= starts - 1;
    ends &= ends - 1;
  }
  written = count;
  return done;
}

}  // namespace

// REQUIRES: as BlockScan (block_scan.h), and a processor with AVX2.
// Guarded by BM_ScanNumbers/avx2 (bench/micro.cpp).
VERDEEL_AVX2 std::size_t scan_block_avx2(const unsigned char* bytes, std::uint32_t* out,
                                         std::size_t& written) {
  written = 0;
  const Kinds first = kinds_of(bytes);
  const Kinds second = kinds_of(bytes + 32);
  const std::uint64_t digits = first.digits | std::uint64_t{second.digits} << 32;
  const std::uint64_t other = ~(digits | first.spaces | std::uint64_t{second.spaces} << 32);
  auto plain = static_cast<std::size_t>(std::countr_zero(other));  // BLOCK_BYTES: all 64 plain
  // Only a block whose ASCII stops at a byte beyond it looks further: it may be white space.
  std::uint64_t wide = 0;
  if (plain < BLOCK_BYTES && bytes[plain] >= 0x80) {
    wide = wide_spaces(bytes);
    plain = static_cast<std::size_t>(std::countr_zero(other & ~wide));
  }
  if (plain == 0) return 0;
  const auto [starts, ends] = stretch_tokens(digits, plain);
  if (starts == 0) return plain;
  if (ends == 0) return static_cast<std::size_t>(std::countr_zero(starts));
  // A digit with four digits before it: the end of a token of five digits or more.
  const std::uint64_t fifth =
      digits & (digits << 1) & (digits << 2) & (digits << 3) & (digits << 4);
  if ((fifth & ends) == 0)
    return wide == 0 ? short_tokens<false>(bytes, ends, out, written)
                     : short_tokens<true>(bytes, ends, out, written);
  return long_tokens(bytes, starts, ends, out, written);
}

}  // namespace verdeel
