#include "numbers/scan/block_scan.h"

namespace verdeel {

namespace {

BlockScan widest_kernel() {
  BlockScan widest = nullptr;
  for (const BlockKernel& kernel : block_kernels())
    if (kernel.runs_here()) widest = kernel.scan;
  return widest;
}

// Chosen before main, so that threads only ever read it.
BlockScan chosen = widest_kernel();

}  // namespace

BlockScan block_scan() { return chosen; }

void use_block_kernel(const BlockKernel& kernel) { chosen = kernel.scan; }

}  // namespace verdeel
