#include "numbers/sort/number_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "memory_platform.h"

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

// A list in bands as the loading threads leave it, each band's values below the next band's and in
// any order within it, sorted band by band on one thread and on several: bands of every length the
// band sort treats differently (short, sorted in scratch, and longer than a thread's scratch,
// sorted in place first), with duplicates, all equal, already sorted and reversed, across a power
// of two (where the digits of the values and of their distance from the lowest differ), and 0 and
// 2^32 - 1 among the values.
TEST(SortNumbersInBands, SortsEachBandAsTheWholeListWouldBe) {
  std::mt19937 random(2512);
  // Each band: how many values, from how wide a range, and in what order.
  enum class Order { Random, Sorted, Reversed, AllEqual };
  struct Band {
    std::size_t size;
    std::uint32_t width;
    Order order;
    std::uint32_t from = 0;  // the lowest value it may hold, if above the band before's
  };
  const std::vector<Band> bands = {{1, 0, Order::Random},
                                   {63, 1000, Order::Random},
                                   {64, 5, Order::Random},
                                   {5000, 1U << 24, Order::Sorted},
                                   {40000, 1U << 20, Order::Reversed},
                                   // the highest, and then the lowest, among the last few values
                                   {5003, 1U << 24, Order::Sorted},
                                   {40005, 1U << 20, Order::Reversed},
                                   {70000, 3, Order::AllEqual},
                                   {65536, (1U << 25) + 12345, Order::Random},
                                   {(1U << 18) + 1, 1U << 26, Order::Random},
                                   {300000, 1U << 16, Order::Random},
                                   {20000, 0x2000, Order::Random, 0x7FFFF000U},
                                   {(1U << 18) + 9, 0x200000, Order::Random, 0xBFF00000U},
                                   {2, 0, Order::AllEqual}};
  NumberList numbers;
  std::vector<std::size_t> ends;
  std::uint32_t low = 0;
  for (const Band& band : bands) {
    low = std::max(low, band.from);
    std::uniform_int_distribution<std::uint32_t> pick(low, low + band.width);
    const std::size_t start = numbers.size();
    for (std::size_t i = 0; i < band.size; ++i)
      numbers.push_back(band.order == Order::AllEqual ? low : pick(random));
    if (band.order == Order::Sorted) std::sort(numbers.begin() + start, numbers.end());
    if (band.order == Order::Reversed)
      std::sort(numbers.begin() + start, numbers.end(), std::greater<>());
    ends.push_back(numbers.size());
    low += band.width + 1;
  }
  numbers.back() = 4294967295U;  // the last band holds the highest value there is
  numbers.front() = 0;
  NumberList expected = numbers;
  std::sort(expected.begin(), expected.end());
  for (std::size_t threads : {1U, 4U}) {
    MemoryWorld world;
    world.processors = threads;
    MemoryOutcome unused;
    MemoryPlatform memory(world, unused);
    NumberList sorted = numbers;
    platform::ThreadTeam team(memory, threads);
    sort_numbers_in_bands(team, sorted, ends);
    EXPECT_TRUE(sorted == expected) << threads << " threads";
  }
}

// A band's range is found whole wherever its extremes lie: only among the last few values (past
// the eight lanes' last full round), only in the eighth lane, or with a width that is no multiple
// of 8 bits (23). Each band is sorted in its scratch (1,003 values) and, longer than the scratch,
// in place first (300,003).
TEST(SortNumbersInBands, FindsTheWholeRangeOfABand) {
  std::mt19937 random(23);
  constexpr std::uint32_t LOW = 1U << 30;
  enum class Where { LastFew, EighthLane };
  struct Case {
    const char* name;
    std::size_t size;
    Where where;
    std::uint32_t width;    // of the other values, from LOW
    std::uint32_t highest;  // the extreme placed, above LOW; 0: the lowest, LOW itself
  };
  const Case cases[] = {
      {"the highest among the last few", 1003, Where::LastFew, 255, 1U << 20},
      {"the lowest among the last few", 1003, Where::LastFew, 255, 0},
      {"the highest in the eighth lane", 1000, Where::EighthLane, 255, 1U << 20},
      {"the lowest in the eighth lane", 1000, Where::EighthLane, 255, 0},
      {"23 bits wide", 1003, Where::LastFew, (1U << 23) - 2, (1U << 23) - 1},
      {"long, the highest among the last few", 300'003, Where::LastFew, 4095, 1U << 20},
      {"long, the lowest in the eighth lane", 300'000, Where::EighthLane, 4095, 0},
  };
  for (const Case& c : cases) {
    std::uniform_int_distribution<std::uint32_t> pick(LOW + 1, LOW + c.width);
    NumberList numbers(c.size);
    for (std::uint32_t& value : numbers) value = pick(random);
    // The extreme: far above the others, with low digits that would sort it first were it not
    // seen (the lowest, LOW, at the start), or below them all; in the last value, or in the
    // eighth lane of a round in the middle.
    const std::size_t at = c.where == Where::LastFew ? c.size - 1 : c.size / 16 * 8 + 7;
    if (c.highest != 0) numbers.front() = LOW;
    numbers[at] = LOW + c.highest;
    NumberList expected = numbers;
    std::sort(expected.begin(), expected.end());
    MemoryWorld world;
    MemoryOutcome unused;
    MemoryPlatform memory(world, unused);
    platform::ThreadTeam team(memory, 1);
    const std::vector<std::size_t> ends{numbers.size()};
    sort_numbers_in_bands(team, numbers, ends);
    EXPECT_TRUE(numbers == expected) << c.name;
  }
}

}  // namespace
