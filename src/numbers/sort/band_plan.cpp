/*
 * Walks the high halves in ascending order and closes a band once it holds enough values, never
 * splitting a high half.
 */
#include "numbers/sort/band_plan.h"

#include <algorithm>

#include "numbers/numbers.h"

namespace verdeel {

BandPlan plan_bands(const std::uint64_t* high_counts) {
  BandPlan plan;
  plan.band_of_high.resize(COUNTED_VALUES);
  std::uint64_t total = 0;
  for (std::size_t high = 0; high < COUNTED_VALUES; ++high) total += high_counts[high];
  // The + 1 keeps full bands below MAX_BANDS, leaving one for the rest: 2^28 values give 65,537 a
  // band, so at most 4,095 full ones.
  const std::uint64_t per_band = std::max<std::uint64_t>(BAND_VALUES, total / MAX_BANDS + 1);
  std::uint64_t end = 0;
  std::uint64_t in_band = 0;
  for (std::size_t high = 0; high < COUNTED_VALUES; ++high) {
    plan.band_of_high[high] = static_cast<std::uint16_t>(plan.ends.size());
    end += high_counts[high];
    in_band += high_counts[high];
    if (in_band >= per_band) {
      plan.ends.push_back(static_cast<std::size_t>(end));
      in_band = 0;
    }
  }
  // Empty high halves after the last band keep the index ends.size(), which no value uses.
  if (in_band > 0) plan.ends.push_back(static_cast<std::size_t>(end));
  return plan;
}

}  // namespace verdeel
