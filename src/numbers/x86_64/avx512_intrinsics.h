// What the AVX-512 kernel is built with: the compiler's intrinsics, the attribute that lets a
// function use them, and the kernel's name. The tests build the same kernel once more over
// portable stand-ins for these intrinsics, so that it runs on any processor: their header of this
// name (tests/kernels/emulated) comes first on that build's include path.
#pragma once

#include <immintrin.h>

#include "numbers/x86_64/block_kernels.h"

#define VERDEEL_AVX512 \
  __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")))
#define VERDEEL_AVX512_SCAN scan_block_avx512
