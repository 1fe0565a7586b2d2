// The values the run works on.
#pragma once

#include <cstdint>
#include <vector>

// The numbers of the file: in file order while loading, then sorted ascending.
using NumberList = std::vector<std::uint32_t>;
