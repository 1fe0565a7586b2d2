// The block kernels of x86-64 beyond the portable one, each built for its own instruction set.
#pragma once

#include "numbers/scan/block_scan.h"

namespace verdeel {

std::size_t scan_block_avx2(const unsigned char* bytes, std::uint32_t* out, std::size_t& written);
std::size_t scan_block_avx512(const unsigned char* bytes, std::uint32_t* out, std::size_t& written);

}  // namespace verdeel
