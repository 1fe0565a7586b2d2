#include "numbers/number_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace verdeel;  // the program under test

namespace {

// Lists of each size and value range the sort treats differently: short lists, small values,
// and the full 32-bit range, where some radix digits are all equal and some are not.
TEST(SortNumbers, SortsAscendingWhateverTheSizeAndRange) {
  std::mt19937 random(20261220);
  const std::uint32_t ranges[] = {1, 800, 65535, 65536, 1U << 22, 4294967295U};
  const std::size_t sizes[] = {0, 1, 2, 255, 256, 10000};
  for (std::uint32_t max : ranges) {
    for (std::size_t size : sizes) {
      std::uniform_int_distribution<std::uint32_t> pick(0, max);
      NumberList numbers(size);
      for (std::uint32_t& value : numbers) value = pick(random);
      if (size > 0) numbers[size / 2] = max;
      NumberList expected = numbers;
      std::sort(expected.begin(), expected.end());
      sort_numbers(numbers);
      EXPECT_EQ(numbers, expected) << size << " values up to " << max;
    }
  }
}

// Lists longer than the sort's scratch list (a million values), which it sorts in place by the
// high digits first: uniform, sharing their top digits (so that the in-place step goes a level
// deeper), in two values of the top digit (pieces large enough for the wide digits after it), and
// a few values many times over.
TEST(SortNumbers, SortsListsLargerThanItsScratchInPlace) {
  std::mt19937 random(403);
  struct Range {
    std::uint32_t low;
    std::uint32_t high;
  };
  const Range ranges[] = {{0, 4294967295U},
                          {0x7F000000U, 0x7FFFFFFFU},
                          {0x05000000U, 0x06FFFFFFU},
                          {0x12340000U, 0x1234FFFFU},
                          {65536, 65539},
                          {0xFFFFFFF0U, 0xFFFFFFFFU}};
  for (const Range range : ranges) {
    std::uniform_int_distribution<std::uint32_t> pick(range.low, range.high);
    NumberList numbers((std::size_t{1} << 20) + 4099);
    for (std::uint32_t& value : numbers) value = pick(random);
    NumberList expected = numbers;
    std::sort(expected.begin(), expected.end());
    sort_numbers(numbers);
    EXPECT_TRUE(numbers == expected) << "values from " << range.low << " to " << range.high;
  }
}

TEST(SortNumbers, HandlesValuesThatDifferOnlyInTheHighDigit) {
  NumberList numbers;
  for (std::uint32_t i = 0; i < 1000; ++i) numbers.push_back(((i * 37) % 1000) << 22);
  NumberList expected = numbers;
  std::sort(expected.begin(), expected.end());
  sort_numbers(numbers);
  EXPECT_EQ(numbers, expected);
}

}  // namespace
