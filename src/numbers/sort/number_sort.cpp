#include "numbers/sort/number_sort.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "platform/thread_team.h"

namespace verdeel {

namespace {

// Below this many values a comparison sort is quicker than building histograms.
constexpr std::size_t SMALL_LIST = 256;

// Values below this are sorted by counting them, in place, without a second list.
constexpr std::uint32_t COUNTING_RANGE = 1 << 16;

// The radix digits, most significant first: bits 24-31, 16-23, 8-15 and 0-7.
constexpr int DIGIT_BITS = 8;
constexpr std::size_t BUCKETS = 1 << DIGIT_BITS;

// From this many values on, 24 bits are sorted in two passes of 12-bit digits.
constexpr std::size_t WIDE_DIGITS = std::size_t{1} << 15;

// The cycles of the in-place step followed at once.
constexpr std::size_t HANDS = 8;

// Below this many values a bucket is finished by a comparison sort.
constexpr std::size_t SMALL_BUCKET = 64;

// The most values the least-significant-digit passes sort at once, with a scratch list as long:
// 4 MiB, which keeps them within the processor's caches.
constexpr std::size_t SCRATCH_VALUES = std::size_t{1} << 20;

void counting_sort(NumberList& numbers, std::uint32_t max) {
  std::vector<std::size_t> counts(std::size_t{max} + 1);
  for (std::uint32_t value : numbers) ++counts[value];
  auto out = numbers.begin();
  for (std::uint32_t value = 0; value <= max; ++value) out = std::fill_n(out, counts[value], value);
}

// Sorts the `size` values at `first` by their low PASSES * BITS bits (the values agree on the bits
// above), least significant digit first, BITS at a time, moving the values between the list and
// `scratch` and skipping a digit that every value shares.
// REQUIRES: `scratch` has room for `size` values; size < 2^32.
// The digits are of value - base, which the caller may set to the lowest value, so that values
// close together take fewer digits. The counts live on the stack: a sort on a thread allocates
// nothing.
template <int BITS, int PASSES>
void lsd_sort(std::uint32_t* first, std::size_t size, std::uint32_t* scratch, std::uint32_t base) {
  constexpr std::size_t DIGITS = std::size_t{1} << BITS;
  std::array<std::array<std::uint32_t, DIGITS>, PASSES> counts{};
  for (const std::uint32_t* value = first; value != first + size; ++value)
    for (int d = 0; d < PASSES; ++d) ++counts[d][((*value - base) >> (d * BITS)) & (DIGITS - 1)];
  std::uint32_t* from = first;
  std::uint32_t* to = scratch;
  for (int d = 0; d < PASSES; ++d) {
    auto& count = counts[d];
    if (std::find(count.begin(), count.end(), size) != count.end()) continue;
    std::uint32_t offset = 0;
    for (std::uint32_t& c : count) offset += std::exchange(c, offset);
    for (const std::uint32_t* value = from; value != from + size; ++value)
      to[count[((*value - base) >> (d * BITS)) & (DIGITS - 1)]++] = *value;
    std::swap(from, to);
  }
  if (from != first) std::copy(from, from + size, first);
}

// The low `bits` bits of value - base (at most 32) in as few passes as stay within the caches:
// digits of 11 to 13 bits take two passes for 22 to 26 bits and three for 32, once there are
// enough values to fill their buckets. Two passes of 13 bits sort a band of 65,536 values of 25
// bits in 30.5 ms for 10M values, where three of 11 bits took 38.6 (and leave the values in the
// scratch list, to be copied back).
void lsd_sort(std::uint32_t* first, std::size_t size, int bits, std::uint32_t* scratch,
              std::uint32_t base = 0) {
  const bool wide = size >= WIDE_DIGITS;
  if (bits > 26 && wide)
    lsd_sort<11, 3>(first, size, scratch, base);
  else if (bits > 24 && wide)
    lsd_sort<13, 2>(first, size, scratch, base);
  else if (bits > 24)
    lsd_sort<8, 4>(first, size, scratch, base);
  else if (bits > 22 && wide)
    lsd_sort<12, 2>(first, size, scratch, base);
  else if (bits > 16 && wide)
    lsd_sort<11, 2>(first, size, scratch, base);
  else if (bits > 16)
    lsd_sort<8, 3>(first, size, scratch, base);
  else if (bits > 8)
    lsd_sort<8, 2>(first, size, scratch, base);
  else
    lsd_sort<8, 1>(first, size, scratch, base);
}

// Most significant digit first, in place (American flag sort), until the pieces fit `scratch`,
// then least significant digit first within each piece. The in-place step counts the values of
// [first, last) by the digit at `shift`, then moves each misplaced value to its bucket's next
// free slot, following the value it displaces (a cycle of swaps):
//   digit 31 12 23 11 → buckets 1: [0, 2), 2: [2, 3), 3: [3, 4); 31 goes to slot 3 and 11 comes
//   back to slot 0 ... → 12 11 23 31, and then each bucket by the next digit: 11 12 23 31.
// So a large file of large values is sorted in its own 4 bytes a number, with a scratch list of
// at most SCRATCH_VALUES values, and the passes that touch memory at random stay within the caches.
// REQUIRES: every value of [first, last) agrees on the digits above `shift`; `scratch` has room
// for `scratch_values` values.
// Guarded by BM_SortNumbers/full_range_10M (bench/micro.cpp).
void msd_sort(std::uint32_t* first, std::uint32_t* last, int shift, std::uint32_t* scratch,
              std::size_t scratch_values) {
  const auto size = static_cast<std::size_t>(last - first);
  if (size < SMALL_BUCKET) {
    std::sort(first, last);
    return;
  }
  if (size <= scratch_values) {
    lsd_sort(first, size, shift + DIGIT_BITS, scratch);
    return;
  }
  std::array<std::size_t, BUCKETS> counts{};
  for (const std::uint32_t* value = first; value != last; ++value)
    ++counts[(*value >> shift) & (BUCKETS - 1)];

  std::array<std::size_t, BUCKETS + 1> start{};  // where each bucket begins, and the end
  std::array<std::size_t, BUCKETS> next{};       // each bucket's first slot not yet filled
  for (std::size_t b = 0; b < BUCKETS; ++b) start[b + 1] = start[b] + counts[b];
  std::copy(start.begin(), start.end() - 1, next.begin());
  auto bucket_of = [shift](std::uint32_t value) { return (value >> shift) & (BUCKETS - 1); };
  for (std::size_t b = 0; b < BUCKETS; ++b) {
    // HANDS (eight) cycles at once, so that the processor waits for eight loads at a time instead
    // of one: the next eight slots of bucket b are taken out, and each value in hand goes to its
    // bucket's next slot, bringing back the value there, until it belongs to b and fills one of
    // the eight slots. Only those slots are empty, and only values of b are put there.
    while (start[b + 1] - next[b] >= HANDS) {
      std::array<std::uint32_t, HANDS> hand;
      std::copy_n(first + next[b], HANDS, hand.begin());
      unsigned holding = (1U << HANDS) - 1;
      while (holding != 0) {
        for (std::size_t h = 0; h < HANDS; ++h) {
          if ((holding >> h & 1) == 0) continue;
          const std::size_t home = bucket_of(hand[h]);
          if (home == b) {
            first[next[b]++] = hand[h];
            holding &= ~(1U << h);
          } else {
            std::swap(hand[h], first[next[home]++]);
          }
        }
      }
    }
    while (next[b] < start[b + 1]) {
      std::uint32_t value = first[next[b]];
      std::size_t home = bucket_of(value);
      while (home != b) {
        std::swap(value, first[next[home]++]);
        home = bucket_of(value);
      }
      first[next[b]++] = value;
    }
  }
  if (shift == 0) return;
  for (std::size_t b = 0; b < BUCKETS; ++b)
    if (counts[b] > 1)
      msd_sort(first + start[b], first + start[b + 1], shift - DIGIT_BITS, scratch, scratch_values);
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
  else {
    std::vector<std::uint32_t> scratch(std::min(numbers.size(), SCRATCH_VALUES));
    msd_sort(numbers.data(), numbers.data() + numbers.size(), 32 - DIGIT_BITS, scratch.data(),
             scratch.size());
  }
}

namespace {

// The most scratch a thread sorting bands gets: 1 MiB, within its caches. A longer band is sorted
// most significant digit first, in place, until its pieces fit.
constexpr std::size_t BAND_SCRATCH_VALUES = std::size_t{1} << 18;

// The lowest and the highest of the values of [first, last), in eight lanes side by side, which
// the compiler keeps in vector registers (a reduction in lanes): with a single pair of them, each
// value's compare waits for the one before, and the pass took 6 ms for 10M values, a third of the
// speed the memory gives. For 5 1 9 4 and lanes of two (say): lanes (5, 1), then (4, 1) and
// (9, 4), so 1 and 9.
// REQUIRES: first != last.
// Guarded by the row "10M values below 2^32" of bench/run_bench.py.
std::pair<std::uint32_t, std::uint32_t> range_of(const std::uint32_t* first,
                                                 const std::uint32_t* last) {
  constexpr std::ptrdiff_t LANES = 8;
  std::array<std::uint32_t, LANES> low;
  std::array<std::uint32_t, LANES> high;
  low.fill(*first);
  high.fill(*first);
  const std::uint32_t* value = first;
  for (; last - value >= LANES; value += LANES)
    for (std::ptrdiff_t lane = 0; lane < LANES; ++lane) {
      low[lane] = std::min(low[lane], value[lane]);
      high[lane] = std::max(high[lane], value[lane]);
    }
  for (; value != last; ++value) {
    low[0] = std::min(low[0], *value);
    high[0] = std::max(high[0], *value);
  }
  return {*std::min_element(low.begin(), low.end()), *std::max_element(high.begin(), high.end())};
}

// Sorts one band: by the digits of value - lowest, in scratch where it fits, or in place first.
// The band's values are close together, so their distance from the lowest takes fewer digits than
// the values themselves: a band of 65,536 values of the full 32-bit range spans about 2^26, which
// two passes of 13 bits sort within the caches (least significant digit first).
//   band 70000 70003 70001 → lowest 70000, distances 0 3 1 → one pass of 8 bits → 70000 70001 70003
// REQUIRES: `scratch` has room for `scratch_values` values.
// Guarded by the row "10M values below 2^32" of bench/run_bench.py.
void sort_band(std::uint32_t* first, std::uint32_t* last, std::uint32_t* scratch,
               std::size_t scratch_values) {
  const auto size = static_cast<std::size_t>(last - first);
  if (size < SMALL_BUCKET) {
    std::sort(first, last);
    return;
  }
  const auto [lowest, highest] = range_of(first, last);
  if (size <= scratch_values) {
    lsd_sort(first, size, static_cast<int>(std::bit_width(highest - lowest)), scratch, lowest);
    return;
  }
  // The digits above the highest that differs are the same in every value of the band.
  const auto bits = static_cast<int>(std::bit_width(highest ^ lowest));
  const int shift = std::max(0, (bits + DIGIT_BITS - 1) / DIGIT_BITS * DIGIT_BITS - DIGIT_BITS);
  msd_sort(first, last, shift, scratch, scratch_values);
}

struct BandSort {
  std::uint32_t* numbers = nullptr;
  std::span<const std::size_t> bands;
  std::atomic<std::size_t> next_band{0};
  std::uint32_t* scratch = nullptr;  // scratch_values for each member that takes part
  std::size_t scratch_values = 0;
};

void sort_bands_of(void* context, std::size_t member) {
  BandSort& sort = *static_cast<BandSort*>(context);
  std::uint32_t* scratch = sort.scratch + member * sort.scratch_values;
  for (std::size_t band; (band = sort.next_band.fetch_add(1)) < sort.bands.size();) {
    const std::size_t start = band == 0 ? 0 : sort.bands[band - 1];
    sort_band(sort.numbers + start, sort.numbers + sort.bands[band], scratch, sort.scratch_values);
  }
}

}  // namespace

void sort_numbers_in_bands(platform::ThreadTeam& team, NumberList& numbers,
                           std::span<const std::size_t> bands) {
  std::size_t longest = 0;
  for (std::size_t band = 0; band < bands.size(); ++band)
    longest = std::max(longest, bands[band] - (band == 0 ? 0 : bands[band - 1]));
  BandSort sort;
  sort.numbers = numbers.data();
  sort.bands = bands;
  sort.scratch_values = std::min(longest, BAND_SCRATCH_VALUES);
  // Scratch for every thread that takes part, or, where there is not that much memory, for half
  // as many, down to one; with none, the bands are sorted in place (most significant digit first
  // all the way), more slowly but in no memory of their own.
  std::size_t threads = std::max<std::size_t>(1, std::min(team.members(), bands.size()));
  std::shared_ptr<std::uint32_t[]> scratch;
  for (;;) {
    try {
      // Left as it is: each thread writes its own.
      scratch.reset(new std::uint32_t[threads * sort.scratch_values]);
      break;
    } catch (const std::bad_alloc&) {
      if (threads == 1) {
        sort.scratch_values = 0;
        break;
      }
      threads /= 2;
    }
  }
  sort.scratch = scratch.get();
  team.run(sort_bands_of, &sort, threads);
  team.keep_until_end(std::move(scratch));  // given back with the threads
}

SortedNumbers sort_loaded(platform::ThreadTeam& team, LoadedNumbers loaded) {
  // Counted, the large values are all above the counted ones, and keep their own list.
  if (loaded.bands.empty())
    sort_numbers(loaded.list);
  else
    sort_numbers_in_bands(team, loaded.list, loaded.bands);
  return {std::move(loaded.list), std::move(loaded.counts), loaded.count};
}

}  // namespace verdeel
