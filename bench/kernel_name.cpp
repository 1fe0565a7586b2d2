// Prints the name of the block kernel the program scans with on this processor: the widest it
// runs. For the benchmark's report.
#include <cstdio>

#include "numbers/scan/block_scan.h"

using namespace verdeel;  // the program under test

int main() {
  for (const BlockKernel& kernel : block_kernels())
    if (kernel.scan == block_scan()) std::printf("%s\n", kernel.name);
  return 0;
}
