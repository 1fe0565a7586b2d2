// Every block kernel the tests try, by name: the program's own, and those built for the tests
// alone. A kernel this processor cannot run, or that this build lacks, is in the list all the
// same, with `scan` null or `runs_here` false, so that a test can show it as skipped.
#pragma once

#include <string>
#include <vector>

#include "numbers/scan/block_scan.h"

namespace verdeel {

struct TestKernel {
  BlockKernel kernel;
  std::string missing;  // why it cannot run here, or empty
};

std::vector<TestKernel> test_kernels();

}  // namespace verdeel
