#include "numbers/sort/bands_in_place.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "memory_platform.h"

using namespace verdeel;  // the program under test

namespace {

// Values and their bands: consecutive high halves go to one band until it holds `per_band`
// values or more, as the loader plans them.
struct Banded {
  std::vector<std::uint32_t> values;  // with room past them
  std::size_t count = 0;
  std::vector<std::uint16_t> band_of_high = std::vector<std::uint16_t>(65536);
  std::vector<std::size_t> ends;
};

Banded banded(std::vector<std::uint32_t> values, std::size_t per_band) {
  Banded b;
  b.count = values.size();
  std::vector<std::size_t> highs(65536);
  for (std::uint32_t value : values) ++highs[value >> 16];
  std::size_t end = 0;
  std::size_t in_band = 0;
  for (std::size_t high = 0; high < 65536; ++high) {
    b.band_of_high[high] = static_cast<std::uint16_t>(b.ends.size());
    end += highs[high];
    in_band += highs[high];
    if (in_band >= per_band) {
      b.ends.push_back(end);
      in_band = 0;
    }
  }
  if (in_band > 0) b.ends.push_back(end);
  values.resize(room_for_bands_in_place(values.size()), 0xDEADBEEF);
  b.values = std::move(values);
  return b;
}

// Whether each band holds exactly the values of `expected` that belong to it.
bool in_their_bands(const Banded& b, const std::vector<std::uint32_t>& expected) {
  std::vector<std::uint32_t> sorted(expected);
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::uint32_t> got(b.values.begin(), b.values.begin() + b.count);
  std::size_t start = 0;
  for (std::size_t band = 0; band < b.ends.size(); ++band) {
    for (std::size_t at = start; at < b.ends[band]; ++at)
      if (b.band_of_high[got[at] >> 16] != band) return false;
    std::sort(got.begin() + start, got.begin() + b.ends[band]);
    start = b.ends[band];
  }
  return got == sorted;
}

bool put_on(std::size_t threads, Banded& b) {
  MemoryWorld world;
  MemoryOutcome unused;
  MemoryPlatform memory(world, unused);
  platform::ThreadTeam team(memory, threads);
  return put_into_bands_in_place(team, b.values.data(), b.count, b.band_of_high.data(), b.ends,
                                 threads);
}

// Lists of every size around a tile and a stripe, in bands of every size around a tile (a
// band a high half, bands smaller than a tile, one band), spread over the whole range or a few
// high halves, already in order and reversed, on one thread and several: each band ends up with
// its own values, each once.
TEST(BandsInPlace, PutsEachValueIntoItsBand) {
  std::mt19937 random(2512);
  struct Spread {
    const char* what;
    std::uint32_t low;
    std::uint32_t high;
  };
  const Spread spreads[] = {{"the full range", 65536, 4294967295U},
                            {"a few high halves", 0x70000000U, 0x7004FFFFU},
                            {"one high half", 0x12340000U, 0x1234FFFFU}};
  const std::size_t B = BAND_TILE_VALUES;
  for (const Spread& spread : spreads) {
    std::uniform_int_distribution<std::uint32_t> value(spread.low, spread.high);
    for (std::size_t count :
         {std::size_t{1}, B - 1, B, B + 1, 3 * B + 7, std::size_t{20000}, std::size_t{300000}}) {
      for (std::size_t per_band : {std::size_t{1}, B / 2, B, 5 * B + 3, std::size_t{1} << 30}) {
        for (int order = 0; order < 3; ++order) {
          std::vector<std::uint32_t> values(count);
          for (std::uint32_t& v : values) v = value(random);
          if (order == 1) std::sort(values.begin(), values.end());
          if (order == 2) std::sort(values.rbegin(), values.rend());
          for (std::size_t threads : {1U, 2U, 3U, 7U}) {
            Banded b = banded(values, per_band);
            const std::string what = std::string(spread.what) + ", " + std::to_string(count) +
                                     " values, bands of " + std::to_string(per_band) + ", order " +
                                     std::to_string(order) + ", " + std::to_string(threads) +
                                     " threads";
            ASSERT_TRUE(put_on(threads, b)) << what;
            ASSERT_TRUE(in_their_bands(b, values)) << what;
          }
        }
      }
    }
  }
}

// Bands that do not hold as many values as they should: the move fails, without writing past
// the room it was given (which the sanitizers check).
TEST(BandsInPlace, FailsWhereTheBandsDoNotAddUp) {
  std::mt19937 random(7);
  std::uniform_int_distribution<std::uint32_t> value(65536, 4294967295U);
  for (std::size_t count : {std::size_t{1000}, std::size_t{100000}}) {
    std::vector<std::uint32_t> values(count);
    for (std::uint32_t& v : values) v = value(random);
    for (std::size_t threads : {1U, 3U}) {
      for (std::size_t shift : {std::size_t{1}, std::size_t{300}}) {
        Banded b = banded(values, count / 5);
        ASSERT_GT(b.ends.size(), 1U);
        b.ends[0] -= shift;  // values of band 0 that band 1 should hold
        EXPECT_FALSE(put_on(threads, b)) << count << " values, " << threads << " threads";
      }
    }
  }
}

}  // namespace
