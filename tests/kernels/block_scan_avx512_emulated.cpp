// The AVX-512 kernel's own body over SIMDe's portable intrinsics, which any processor runs.
#include "kernels/avx512_emulated_intrinsics.h"
#include "kernels/emulated_kernels.h"
#include "numbers/scan/x86_64/block_scan_avx512_body.h"

namespace verdeel {

std::size_t scan_block_avx512_emulated(const unsigned char* bytes, std::uint32_t* out,
                                       std::size_t& written) {
  return scan_avx512(bytes, out, written);
}

}  // namespace verdeel
