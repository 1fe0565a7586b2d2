#include "partitioning/number_sort.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace {

// Below this many values a comparison sort is quicker than building histograms.
constexpr std::size_t SMALL_LIST = 256;

// Values below this are sorted by counting them, in place, without a second list.
constexpr std::uint32_t COUNTING_RANGE = 1 << 16;

// The radix passes: bits 0-10, 11-21 and 22-31.
constexpr int DIGIT_BITS = 11;
constexpr std::size_t BUCKETS = 1 << DIGIT_BITS;
constexpr int PASSES = 3;

void counting_sort(NumberList& numbers, std::uint32_t max) {
  std::vector<std::size_t> counts(std::size_t{max} + 1);
  for (std::uint32_t value : numbers) ++counts[value];
  auto out = numbers.begin();
  for (std::uint32_t value = 0; value <= max; ++value) out = std::fill_n(out, counts[value], value);
}

// Least significant digit first; a pass on which every value has the same digit is skipped.
void radix_sort(NumberList& numbers) {
  const std::size_t n = numbers.size();
  std::array<std::array<std::size_t, BUCKETS>, PASSES> counts{};
  for (std::uint32_t value : numbers)
    for (int pass = 0; pass < PASSES; ++pass) ++counts[pass][(value >> (pass * DIGIT_BITS)) & (BUCKETS - 1)];

  NumberList scratch(n);
  for (int pass = 0; pass < PASSES; ++pass) {
    auto& count = counts[pass];
    if (std::find(count.begin(), count.end(), n) != count.end()) continue;
    std::size_t offset = 0;
    for (std::size_t& c : count) {
      std::size_t here = c;
      c = offset;
      offset += here;
    }
    for (std::uint32_t value : numbers) scratch[count[(value >> (pass * DIGIT_BITS)) & (BUCKETS - 1)]++] = value;
    numbers.swap(scratch);
  }
}

}  // namespace

void sort_numbers(NumberList& numbers) {
  if (numbers.size() < SMALL_LIST) {
    std::sort(numbers.begin(), numbers.end());
    return;
  }
  std::uint32_t max = *std::max_element(numbers.begin(), numbers.end());
  if (max < COUNTING_RANGE)
    counting_sort(numbers, max);
  else
    radix_sort(numbers);
}
