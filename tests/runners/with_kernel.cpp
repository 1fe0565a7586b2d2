// The program made to scan with one block kernel, the one the environment names (VERDEEL_KERNEL),
// whatever the processor would choose: so that the end-to-end tables and the benchmark run each
// kernel through the whole dialogue, chosen at run time, as the tests choose them (test_kernels.h).
// A kernel this processor cannot run ends the run at once with KERNEL_CANNOT_RUN, before a byte of
// the dialogue, for the tests to show as skipped. A test runner only: the program reads no
// environment.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "dialogue/dialogue.h"
#include "kernels/test_kernels.h"
#include "numbers/scan/block_scan.h"
#include "platform/platform.h"

using namespace verdeel;  // the program under test

namespace {

constexpr int KERNEL_CANNOT_RUN = 77;

}  // namespace

int main() {
  const char* const name = std::getenv("VERDEEL_KERNEL");
  if (name == nullptr) {
    std::fprintf(stderr, "VERDEEL_KERNEL names no kernel\n");
    return 1;
  }
  for (const TestKernel& each : test_kernels()) {
    if (std::string_view(each.kernel.name) != name) continue;
    if (!each.missing.empty()) {
      std::fprintf(stderr, "kernel %s skipped: %s\n", name, each.missing.c_str());
      return KERNEL_CANNOT_RUN;
    }
    use_block_kernel(each.kernel);
    return run_dialogue(platform::native());
  }
  std::fprintf(stderr, "no kernel %s in this build\n", name);
  return 1;
}
