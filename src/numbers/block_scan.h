// The fast path of the number scanner: 64 bytes of ASCII digits and ASCII white space parsed at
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

// Parses the tokens at `bytes` as far as they hold only ASCII digits and ASCII white space, and
// returns how many bytes it is done with: 0 when it cannot tell, and the ordinary path must take
// the next step. It stops before a token that is too large, or that may go on past the block,
// which the ordinary path takes. The values go to `out`, and `written` says how many.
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
