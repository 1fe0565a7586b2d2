// The values the run works on: the loaded numbers and the groups they are divided into.
#pragma once

#include <cstdint>
#include <vector>

// The numbers of the file: in file order while loading, then sorted ascending.
using NumberList = std::vector<std::uint32_t>;

// One group: its members in the order they were placed, and their sum, kept up to date on each
// placement. The sum has room to go past the 32-bit range, so that an overflow can be noticed
// where the total is needed instead of wrapping.
struct Group {
  std::vector<std::uint32_t> members;
  std::uint64_t sum = 0;
};

// The groups, indexed from 0.
using GroupList = std::vector<Group>;
