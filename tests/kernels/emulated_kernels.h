// The block kernels built for the tests over emulated intrinsics, which any processor runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernels/test_kernels.h"

namespace verdeel {

// The AVX-512 kernel's own body, over SIMDe (block_scan_avx512_emulated.cpp).
std::size_t scan_block_avx512_emulated(const unsigned char* bytes, std::uint32_t* out,
                                       std::size_t& written);

// The emulated kernels, or, in a build without them, their names and why.
std::vector<TestKernel> emulated_kernels();

}  // namespace verdeel
