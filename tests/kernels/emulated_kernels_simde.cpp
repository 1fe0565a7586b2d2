// A build with SIMDe: the AVX-512 kernel over emulated intrinsics.
#include "kernels/emulated_kernels.h"

namespace verdeel {

namespace {

bool always() { return true; }

}  // namespace

std::vector<TestKernel> emulated_kernels() {
  return {{{"avx512_emulated", scan_block_avx512_emulated, always}, ""}};
}

}  // namespace verdeel
