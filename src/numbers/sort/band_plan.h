// The bands the large values are sorted in, planned from the count of each high half (value >> 16)
// before any value is moved: consecutive high halves go to one band until it holds enough values
// that the threads share the bands out evenly, and each band is then sorted on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace verdeel {

// Each band holds about BAND_VALUES values or the values of one high half, whichever is more, so
// that a thread sorts a band within its caches. There are at most MAX_BANDS bands.
constexpr std::size_t BAND_VALUES = std::size_t{1} << 16;
constexpr std::size_t MAX_BANDS = std::size_t{1} << 12;

struct BandPlan {
  std::vector<std::uint16_t> band_of_high;  // COUNTED_VALUES entries: the band of each high half
  std::vector<std::size_t> ends;            // where each band ends in the list, ascending
};

// The bands for values whose high halves `high_counts` counts (65,536 entries), only read: a page
// of counts never written reads as zeros, as the system's zero page. Throws std::bad_alloc.
BandPlan plan_bands(const std::uint64_t* high_counts);

}  // namespace verdeel
