// The AVX-512 kernel's intrinsics emulated in portable C, so that its own source runs on any
// processor: SIMDe's, under the intrinsics' own names, and stand-ins for the few that SIMDe 0.7
// lacks, written plainly from the instructions' definitions. The emulated build of the kernel
// (block_scan_avx512_emulated.cpp) includes it before the kernel's body.
#pragma once

#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>

#include <cstddef>
#include <cstdint>

// The mask types, which SIMDe names only as its own.
#define __mmask8 simde__mmask8
#define __mmask64 simde__mmask64

// SIMDe 0.7 gives VPMADDWD's alias four parameters; the instruction has two.
#undef _mm512_madd_epi16
#define _mm512_madd_epi16(a, b) simde_mm512_madd_epi16(a, b)

// No instructions of the processor's own are needed.
#define VERDEEL_AVX512

// VPCOMPRESSB with a zero mask: the bytes of `a` whose bit of `mask` is set, packed to the front
// in order, the rest zero.
inline simde__m512i verdeel_maskz_compress_epi8(std::uint64_t mask, simde__m512i a) {
  std::uint8_t in[64];
  std::uint8_t out[64] = {};
  simde_mm512_storeu_si512(in, a);
  std::size_t packed = 0;
  for (std::size_t i = 0; i < 64; ++i)
    if ((mask >> i) & 1) out[packed++] = in[i];
  return simde_mm512_loadu_si512(out);
}
#define _mm512_maskz_compress_epi8 verdeel_maskz_compress_epi8

// VPCMPUQ with "greater than": bit i set when 64-bit lane i of `a` is above that of `b`, unsigned.
inline std::uint8_t verdeel_cmpgt_epu64_mask(simde__m512i a, simde__m512i b) {
  std::uint64_t x[8];
  std::uint64_t y[8];
  simde_mm512_storeu_si512(x, a);
  simde_mm512_storeu_si512(y, b);
  std::uint8_t mask = 0;
  for (unsigned i = 0; i < 8; ++i) mask |= static_cast<std::uint8_t>((x[i] > y[i] ? 1U : 0U) << i);
  return mask;
}
#define _mm512_cmpgt_epu64_mask verdeel_cmpgt_epu64_mask

// PEXT: the bits of `x` where `mask` has a one, packed to the bottom in order.
inline std::uint64_t verdeel_pext_u64(std::uint64_t x, std::uint64_t mask) {
  std::uint64_t out = 0;
  unsigned k = 0;
  for (unsigned i = 0; i < 64; ++i)
    if ((mask >> i) & 1) out |= ((x >> i) & 1) << k++;
  return out;
}
#define _pext_u64 verdeel_pext_u64

// PDEP: the low bits of `x`, in order, put where `mask` has a one.
inline std::uint64_t verdeel_pdep_u64(std::uint64_t x, std::uint64_t mask) {
  std::uint64_t out = 0;
  unsigned k = 0;
  for (unsigned i = 0; i < 64; ++i)
    if ((mask >> i) & 1) out |= ((x >> k++) & 1) << i;
  return out;
}
#define _pdep_u64 verdeel_pdep_u64
