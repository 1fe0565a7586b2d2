// A build without the emulated kernels: they show as skipped, with the reason the build gives.
#include "kernels/emulated_kernels.h"

namespace verdeel {

namespace {

bool never() { return false; }

}  // namespace

std::vector<TestKernel> emulated_kernels() {
  return {{{"avx512_emulated", nullptr, never}, VERDEEL_NO_EMULATED_KERNELS}};
}

}  // namespace verdeel
