// The block kernel for x86-64 processors with AVX2 (Haswell, Zen and later): the 64 bytes are
// sorted into digits, white space and the rest in two 32-byte registers, and the tokens then
// parsed as the portable kernel parses them.
#include <immintrin.h>

#include <bit>

#include "numbers/x86_64/block_kernels.h"

#define VERDEEL_AVX2 __attribute__((target("avx2,bmi,popcnt")))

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
VERDEEL_AVX2 inline Kinds kinds_of(const unsigned char* bytes) {
  const __m256i text = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
  const __m256i digit = in_range(text, '0', 9);
  const __m256i space = _mm256_or_si256(in_range(text, 0x09, 0x0D - 0x09),
                                        _mm256_cmpeq_epi8(text, _mm256_set1_epi8(' ')));
  return {static_cast<std::uint32_t>(_mm256_movemask_epi8(digit)),
          static_cast<std::uint32_t>(_mm256_movemask_epi8(space))};
}

}  // namespace

// REQUIRES: as BlockScan (block_scan.h), and a processor with AVX2.
// Guarded by BM_ScanNumbers/avx2 (bench/micro.cpp).
VERDEEL_AVX2 std::size_t scan_block_avx2(const unsigned char* bytes, std::uint32_t* out,
                                         std::size_t& written) {
  const Kinds first = kinds_of(bytes);
  const Kinds second = kinds_of(bytes + 32);
  const std::uint64_t digits = first.digits | std::uint64_t{second.digits} << 32;
  const std::uint64_t other = ~(digits | first.spaces | std::uint64_t{second.spaces} << 32);
  const auto plain =
      static_cast<std::size_t>(std::countr_zero(other));  // BLOCK_BYTES when all 64 are plain
  return scan_plain_stretch(bytes, digits, plain, out, written);
}
