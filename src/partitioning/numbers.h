// The values the run works on: the loaded numbers and the groups they are divided into.
#pragma once

#include <cstdint>
#include <vector>

// The numbers of the file: in file order while loading, then sorted ascending.
using NumberList = std::vector<std::uint32_t>;

// One group's running total. It has room to go past the 32-bit range, so that an overflow is
// noticed where the total is needed instead of wrapping.
struct Group {
  std::uint64_t sum = 0;
};

// The numbers divided into groups. The numbers stay where they are, sorted ascending, and are
// placed from the back: placement p took numbers[numbers.size() - 1 - p]. `owners` says which
// group took each placement, four bits each: placement p is in the low half of owners[p / 2]
// when p is even and in the high half when it is odd. The array is padded to whole 8-byte words
// with 0xF, which is no group. A group's members are so the numbers of the placements it took,
// in the order they were placed, at half a byte per number.
struct GroupList {
  NumberList numbers;
  std::vector<std::uint8_t> owners;
  std::vector<Group> groups;
};
