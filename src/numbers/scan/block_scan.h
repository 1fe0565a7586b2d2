// The fast path of the number scanner: 64 bytes of ASCII digits and white space parsed at
// once. There is one portable kernel and, on x86-64, kernels for wider instruction sets, chosen at
// run time by what the processor has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "numbers/numbers.h"

namespace verdeel {

// The bytes one call looks at, and the most it reads: BLOCK_READ_BYTES bytes must be readable.
constexpr std::size_t BLOCK_BYTES = 64;
constexpr std::size_t BLOCK_READ_BYTES = BLOCK_BYTES + 8;

// The most values one call writes to `out`, some of them past the ones it counts: the most a block
// holds, rounded up to the eight values a kernel writes at a time. Room for this many must be
// there.
constexpr std::size_t BLOCK_OUT_VALUES = (most_numbers_in(BLOCK_BYTES) + 7) / 8 * 8;
static_assert(BLOCK_OUT_VALUES == 40);

// Parses the tokens at `bytes` as far as they hold only ASCII digits and white space (ASCII's, and
// beyond it in the x86-64 kernels), and returns how many bytes it is done with: 0 when it cannot
// tell, and the ordinary path must take the next step. It is done with a token where the white
// space after it starts. It stops before a token that is too large, or that may go on past the
// block, which the ordinary path takes. The values go to `out`, and `written` says how many.
// REQUIRES: `bytes` starts a token or white space; BLOCK_READ_BYTES bytes readable at `bytes`;
// BLOCK_OUT_VALUES values of room at `out`.
using BlockScan = std::size_t (*)(const unsigned char* bytes, std::uint32_t* out,
                                  std::size_t& written);

// The portable kernel, in 8-byte words.
std::size_t scan_block_words(const unsigned char* bytes, std::uint32_t* out, std::size_t& written);

// Where the tokens of a stretch of `plain` bytes (1 to BLOCK_BYTES, all ASCII digits and ASCII
// white space) start and end, one bit a byte, the first byte's lowest, from the bit of each byte
// that is a digit. A token ends at a digit followed by white space; the last byte of the stretch
// may go on, so it ends none. Every kernel finds its tokens so.
struct StretchTokens {
  std::uint64_t starts;  // a digit after white space, or first
  std::uint64_t ends;    // a digit before white space
};
inline StretchTokens stretch_tokens(std::uint64_t digits, std::size_t plain) {
  const std::uint64_t stretch =
      plain == BLOCK_BYTES ? ~std::uint64_t{0} : (std::uint64_t{1} << plain) - 1;
  digits &= stretch;
  return {digits & ~(digits << 1), digits & ~(digits >> 1) & (stretch >> 1)};
}

// The bytes of the white space beyond ASCII (two and three bytes each) in a block, from the bit of
// each byte of the block that has one of these values, the first byte's lowest. A character counts
// when it lies whole in the block: one cut off by the block's end is left to the ordinary path.
// find_wide_spaces fills it for a kernel. For "7\xe3\x80\x80" "5"
// (7, U+3000, 5): e3 has bit 1, x80 bits 2 and 3, so bit 1 leads U+3000 and bits 1 to 3 are white
// space.
struct WideSpaceBytes {
  std::uint64_t c2, e1, e2, e3;  // the leads
  std::uint64_t x80, x81, x85, x9a, x9f, xa0;
  std::uint64_t x80_to_x8a, xa8, xa9, xaf;
};
inline std::uint64_t wide_space_bits(const WideSpaceBytes& b) {
  // U+0085, U+00A0
  const std::uint64_t two = b.c2 & ((b.x85 | b.xa0) >> 1);
  // U+1680; U+2000 to U+200A, U+2028, U+2029, U+202F; U+205F; U+3000
  const std::uint64_t three =
      (b.e1 & (b.x9a >> 1) & (b.x80 >> 2)) |
      (b.e2 & (b.x80 >> 1) & ((b.x80_to_x8a | b.xa8 | b.xa9 | b.xaf) >> 2)) |
      (b.e2 & (b.x81 >> 1) & (b.x9f >> 2)) | (b.e3 & (b.x80 >> 1) & (b.x80 >> 2));
  return two | two << 1 | three | three << 1 | three << 2;
}

// wide_space_bits from a kernel's `block`, which compares the block's bytes: block.equal(value)
// and block.from_x80_to_x8a() give the bit of each byte that is `value`, or in 0x80 to 0x8A. A
// compare for each lead, and for the rest only those that follow the leads the block holds.
template <class Block>
inline std::uint64_t find_wide_spaces(const Block& block) {
  WideSpaceBytes b{};
  b.c2 = block.equal(0xC2);
  b.e1 = block.equal(0xE1);
  b.e2 = block.equal(0xE2);
  b.e3 = block.equal(0xE3);
  if ((b.c2 | b.e1 | b.e2 | b.e3) == 0) return 0;
  if (b.c2 != 0) {
    b.x85 = block.equal(0x85);
    b.xa0 = block.equal(0xA0);
  }
  if ((b.e1 | b.e2 | b.e3) != 0) b.x80 = block.equal(0x80);
  if (b.e1 != 0) b.x9a = block.equal(0x9A);
  if (b.e2 != 0) {
    b.x81 = block.equal(0x81);
    b.x9f = block.equal(0x9F);
    b.x80_to_x8a = block.from_x80_to_x8a();
    b.xa8 = block.equal(0xA8);
    b.xa9 = block.equal(0xA9);
    b.xaf = block.equal(0xAF);
  }
  return wide_space_bits(b);
}

// The kernels, the portable one first and the widest last, named for the tests and benchmarks.
struct BlockKernel {
  const char* name;
  BlockScan scan;
  bool (*runs_here)();  // whether this processor has the instructions it needs
};
std::span<const BlockKernel> block_kernels();

// The kernel the scanner uses: the widest one this processor runs, or the one `use_block_kernel`
// chose.
BlockScan block_scan();

// Makes the scanner use `kernel` from now on (for tests and benchmarks, which try each one).
// REQUIRES: kernel.runs_here().
void use_block_kernel(const BlockKernel& kernel);

}  // namespace verdeel
