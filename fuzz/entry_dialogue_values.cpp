// libFuzzer's entry for the target fuzz_dialogue_values.
#include <cstddef>
#include <cstdint>

#include "dialogue_check.h"

using namespace verdeel;  // the program under test

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz_dialogue_values(data, size);
}
