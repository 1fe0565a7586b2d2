// The whole dialogue on lists of values the fuzzer picks, against the plain dialogue: long runs
// of equal values, values near 2^32 and near the points where a run of them overflows a group,
// and values at the edge of those a counted file keeps as counts, so that the balancer's
// round-robin placement, every overflow point and large values among counted ones are reached
// often. An
// input is
//   byte 0   the group count, 2 + byte % 11
//   byte 1   the most bytes one read of the file returns (0: all asked for)
//   byte 2   the separators: low two bits pick one of SEPARATORS; the next two the file's form
//            (set_file_form)
//   then     records of 5 bytes: a byte whose low 3 bits pick the kind of value and whose high
//            5 bits the length of its run (RUNS), then a 32-bit parameter (little-endian).
// The list is cut to a multiple of the group count, so that the answer is accepted.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dialogue_check.h"

namespace verdeel {

namespace {

constexpr std::uint32_t MAX = 4294967295U;
constexpr std::size_t MOST_NUMBERS = 1500;
const std::size_t RUNS[32] = {1,  1,  1,  1,  2,  2,  3,  4,  5,  7,  8,  11, 12,  15,  16,  17,
                              23, 24, 31, 32, 33, 47, 48, 49, 63, 64, 65, 96, 100, 128, 191, 256};
const char* const SEPARATORS[] = {" ", "\n", "\r\n", "\t \xc2\xa0"};

std::uint32_t pick_value(unsigned kind, std::uint32_t p) {
  switch (kind) {
    case 0: return p % 10;
    case 1: return p % 1000;
    case 2: return MAX - p % 16;
    case 3: return MAX / (1 + p % 64) + p / 64 % 5 - 2;  // near where a run of them overflows
    case 4: return MAX / (1 + p % 1024);
    case 5: return 0;
    case 6: return p % 2 == 0 ? 65534 + p / 2 % 4 : MAX - p % 16;  // large among small ones
    default: return p;
  }
}

}  // namespace

int fuzz_dialogue_values(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::size_t groups = 2 + data[0] % 11;
  std::vector<std::uint32_t> values;
  for (std::size_t at = 3; at + 5 <= size && values.size() < MOST_NUMBERS; at += 5) {
    const std::uint32_t p =
        data[at + 1] | data[at + 2] << 8 | data[at + 3] << 16 | std::uint32_t{data[at + 4]} << 24;
    values.insert(values.end(), RUNS[data[at] >> 3], pick_value(data[at] & 7, p));
  }
  values.resize(std::min(values.size(), MOST_NUMBERS) / groups * groups);
  if (values.empty()) return 0;

  MemoryWorld world;
  world.input = "g.txt\n" + std::to_string(groups) + "\n\n";
  world.piece = data[1];
  const char* separator = SEPARATORS[data[2] % 4];
  set_file_form(world, (data[2] >> 2) % 4);
  for (std::uint32_t value : values) world.file += std::to_string(value) + separator;
  check_dialogue(world);
  return 0;
}

}  // namespace verdeel
