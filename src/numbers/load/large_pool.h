// Where the loading threads keep the large values as they parse them, when there is room: a pool
// of blocks of POOL_BLOCK_VALUES, each thread filling a block of its own and taking the next free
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

// The values a block of the pool holds, 16,384 (64 KiB): each thread's last block is part full, and
// the gaps they leave are filled from the last blocks before the values go to their bands
// (compact), which takes longer the larger the blocks.
constexpr std::size_t POOL_BLOCK_VALUES = std::size_t{1} << 14;
static_assert(POOL_BLOCK_VALUES >= 2 * BAND_BLOCK_VALUES);  // the room bands_in_place needs

// The block a thread fills, and how far.
struct PoolCursor {
  static constexpr std::size_t NO_BLOCK = ~std::size_t{0};
  std::size_t block = NO_BLOCK;
  std::size_t filled = 0;
};

class LargePool {
 public:
  // A pool for up to `most_values` values taken by up to `threads` threads: address space, and
  // only as many pages as its values fill, on large pages where the system has them. Throws
  // std::bad_alloc without room.
  LargePool(platform::Platform& platform, std::size_t most_values, std::size_t threads);

  // Keeps `count` values in the cursor's block, taking the next free block as one fills. False
  // when the pool has none left, which a file as it was when opened cannot make happen: the pool
  // has room for as many large values as it can hold, and a block for each thread more.
  bool keep(PoolCursor& cursor, const std::uint32_t* values, std::size_t count);
  // Notes how far the cursor's last block is filled, once its thread is done.
  void close(PoolCursor& cursor);

  // How many values the pool keeps. REQUIRES: every cursor closed.
  std::size_t count() const;
  // The values, copied into a list of their own in the order of the blocks (so in file order,
  // where one thread loaded them): for few of them.
  NumberList copy() const;
  // Moves the values into the pool's first count() slots, and gives the pool up as their list,
  // with room for bands_in_place beyond them.
  NumberList compact() &&;

 private:
  std::size_t taken_blocks() const;

  NumberList values_;
  std::size_t blocks_ = 0;
  std::atomic<std::size_t> next_block_{0};
  ZeroedArray<std::uint32_t> filled_;  // how many values each block taken holds
};

}  // namespace verdeel
