// The block kernels of processors without a kernel of their own: the portable one.
#include "numbers/scan/block_scan.h"

namespace verdeel {

namespace {

bool always() { return true; }

const BlockKernel KERNELS[] = {{"words", scan_block_words, always}};

}  // namespace

std::span<const BlockKernel> block_kernels() { return KERNELS; }

}  // namespace verdeel
