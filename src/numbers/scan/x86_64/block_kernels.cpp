// The block kernels of x86-64: the portable one, which every x86-64 processor runs, and the AVX2
// and AVX-512 ones where the processor has their instructions; the widest it has is used.
#include "numbers/scan/x86_64/block_kernels.h"

namespace verdeel {

namespace {

bool always() { return true; }

bool has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
}

bool has_avx512_vbmi2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
         __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2");
}

const BlockKernel KERNELS[] = {
    {"words", scan_block_words, always},
    {"avx2", scan_block_avx2, has_avx2},
    {"avx512", scan_block_avx512, has_avx512_vbmi2},
};

}  // namespace

std::span<const BlockKernel> block_kernels() { return KERNELS; }

}  // namespace verdeel
