// What both dialogue fuzz targets check: the program and the plain dialogue, run in the same
// world, write the same bytes and end the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "memory_platform.h"
#include "plain_dialogue.h"

namespace verdeel {

// The two dialogue checks on one input each (fuzz_dialogue.cpp, fuzz_dialogue_values.cpp): the
// bodies of the two libFuzzer targets (entry_dialogue*.cpp) and of the generated dialogues.
int fuzz_dialogue(const std::uint8_t* data, std::size_t size);
int fuzz_dialogue_values(const std::uint8_t* data, std::size_t size);

// How the numbers file reads, by `form` (0 to 3): as a regular file of its own size (twice as
// likely), as a large regular file (which the loader may keep as counts and read again), or as a
// pipe.
inline void set_file_form(MemoryWorld& world, unsigned form) {
  world.claimed_size = form == 2 ? std::size_t{1} << 20 : 0;
  world.pipe = form == 3;
}

inline void print_difference(const char* what, const std::string& got,
                             const std::string& expected) {
  std::size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
  std::fprintf(
      stderr,
      "%s differs at byte %zu of %zu (expected %zu)\n  got      ...%.80s\n  expected ...%.80s\n",
      what, at, got.size(), expected.size(), got.substr(at).c_str(), expected.substr(at).c_str());
}

inline void check_dialogue(const MemoryWorld& world) {
  const MemoryOutcome got = run_in_memory(world);
  const MemoryOutcome expected = plain_dialogue(world);
  if (got.output == expected.output && got.error == expected.error && got.status == expected.status)
    return;
  if (got.output != expected.output)
    print_difference("standard output", got.output, expected.output);
  if (got.error != expected.error) print_difference("standard error", got.error, expected.error);
  std::fprintf(stderr, "status %d, expected %d\n", got.status, expected.status);
  std::abort();
}

}  // namespace verdeel
