// Where the loading threads keep the large values as they parse them, when there is room: a pool
// of bins of POOL_BIN_VALUES, each thread filling a bin of its own and taking the next free
// one once it is full, with room for as many as the file can hold. There they are put into their
// bands, in place (bands_in_place.h), and the pool becomes their list: the file is read once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "base/zeroed.h"
#include "numbers/numbers.h"
#include "numbers/sort/bands_in_place.h"
#include "platform/platform.h"

namespace verdeel {

// The values a bin of the pool holds, 16,384 (64 KiB): each thread's last bin is part full, and
// the gaps they leave are filled from the last bins before the values go to their bands
// (compact), which takes longer the larger the bins.
constexpr std::size_t POOL_BIN_VALUES = std::size_t{1} << 14;
static_assert(POOL_BIN_VALUES >= 2 * BAND_TILE_VALUES);  // the room bands_in_place needs

// The bin a thread fills, and how far.
struct PoolCursor {
  static constexpr std::size_t NO_BIN = ~std::size_t{0};
  std::size_t bin = NO_BIN;
  std::size_t filled = 0;
};

class LargePool {
 public:
  // A pool for up to `most_values` values taken by up to `threads` threads: address space, and
  // only as many pages as its values fill, on large pages where the system has them. Throws
  // std::bad_alloc without room.
  LargePool(platform::Platform& platform, std::size_t most_values, std::size_t threads);

  // Keeps `count` values in the cursor's bin, taking the next free bin as one fills. False
  // when the pool has none left, which a file as it was when opened cannot make happen: the pool
  // has room for as many large values as it can hold, and a bin for each thread more.
  bool keep(PoolCursor& cursor, const std::uint32_t* values, std::size_t count);
  // Notes how far the cursor's last bin is filled, once its thread is done.
  void close(PoolCursor& cursor);

  // How many values the pool keeps. REQUIRES: every cursor closed.
  std::size_t count() const;
  // The values, copied into a list of their own in the order of the bins (so in file order,
  // where one thread loaded them): for few of them.
  NumberList copy() const;
  // Moves the values into the pool's first count() slots, and gives the pool up as their list,
  // with room for bands_in_place beyond them.
  NumberList compact() &&;

 private:
  std::size_t taken_bins() const;

  NumberList values_;
  std::size_t bins_ = 0;
  std::atomic<std::size_t> next_bin_{0};
  ZeroedArray<std::uint32_t> filled_;  // how many values each bin taken holds
};

}  // namespace verdeel
