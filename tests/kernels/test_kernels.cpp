/*
 * Lists the program's own kernels first, asking each whether it runs here, then the emulated ones
 * with the reasons they bring.
 */
#include "kernels/test_kernels.h"

#include "kernels/emulated_kernels.h"

namespace verdeel {

std::vector<TestKernel> test_kernels() {
  std::vector<TestKernel> kernels;
  for (const BlockKernel& kernel : block_kernels())
    kernels.push_back({kernel, kernel.runs_here() ? "" : "this processor lacks its instructions"});
  for (TestKernel& kernel : emulated_kernels()) kernels.push_back(kernel);
  return kernels;
}

}  // namespace verdeel
