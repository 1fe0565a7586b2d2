// The block kernel for x86-64 processors with AVX-512 VBMI2, over the compiler's intrinsics: its
// body is block_scan_avx512_body.h.
#include <immintrin.h>

#include "numbers/scan/x86_64/block_kernels.h"

#define VERDEEL_AVX512 \
  __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")))
#include "numbers/scan/x86_64/block_scan_avx512_body.h"

namespace verdeel {

// Guarded by BM_ScanNumbers/avx512 (bench/micro.cpp).
VERDEEL_AVX512 std::size_t scan_block_avx512(const unsigned char* bytes, std::uint32_t* out,
                                             std::size_t& written) {
  return scan_avx512(bytes, out, written);
}

}  // namespace verdeel
