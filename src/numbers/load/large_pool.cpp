#include "numbers/load/large_pool.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

namespace verdeel {

LargePool::LargePool(platform::Platform& platform, std::size_t most_values, std::size_t threads)
    : blocks_(most_values / POOL_BLOCK_VALUES + 1 + threads) {
  values_.resize(blocks_ * POOL_BLOCK_VALUES);
  // Large pages take a page fault for 2 MiB of values instead of 4 KiB. On one processor the 10M
  // values below 2^32 took 256 against 279 ms, interleaved. On 15, the threads' faults of small
  // pages waited for each other's lock of the page table they share (the blocks of a 2 MiB page go
  // to every thread): 27.9 against 37.6 ms.
  platform.prefer_large_pages(values_.data(), values_.size() * sizeof(std::uint32_t));
  filled_ = zeroed<std::uint32_t>(blocks_);
}

bool LargePool::keep(PoolCursor& cursor, const std::uint32_t* values, std::size_t count) {
  while (count > 0) {
    if (cursor.block == PoolCursor::NO_BLOCK || cursor.filled == POOL_BLOCK_VALUES) {
      if (cursor.block != PoolCursor::NO_BLOCK)
        filled_[cursor.block] = static_cast<std::uint32_t>(POOL_BLOCK_VALUES);
      cursor.block = next_block_.fetch_add(1);
      cursor.filled = 0;
      if (cursor.block >= blocks_) {
        cursor.block = PoolCursor::NO_BLOCK;
        return false;
      }
    }
    const std::size_t taken = std::min(count, POOL_BLOCK_VALUES - cursor.filled);
    std::memcpy(values_.data() + cursor.block * POOL_BLOCK_VALUES + cursor.filled, values,
                taken * sizeof(std::uint32_t));
    cursor.filled += taken;
    values += taken;
    count -= taken;
  }
  return true;
}

void LargePool::close(PoolCursor& cursor) {
  if (cursor.block != PoolCursor::NO_BLOCK)
    filled_[cursor.block] = static_cast<std::uint32_t>(cursor.filled);
}

std::size_t LargePool::taken_blocks() const { return std::min(next_block_.load(), blocks_); }

std::size_t LargePool::count() const {
  return std::accumulate(filled_.get(), filled_.get() + taken_blocks(), std::size_t{0});
}

NumberList LargePool::copy() const {
  NumberList values(count());
  auto* out = values.data();
  for (std::size_t block = 0; block < taken_blocks(); ++block)
    out = std::copy_n(values_.data() + block * POOL_BLOCK_VALUES, filled_[block], out);
  return values;
}

// Each thread's last block is part full, and the values of the blocks past them fill the gaps,
// from the last.
NumberList LargePool::compact() && {
  const std::size_t blocks = taken_blocks();
  const std::size_t count = this->count();
  struct Span {
    std::size_t first;
    std::size_t last;
  };
  std::vector<Span> gaps;     // below `count`, in order
  std::vector<Span> sources;  // at `count` and above, the last first
  for (std::size_t block = 0; block < blocks; ++block) {
    const std::size_t first = block * POOL_BLOCK_VALUES;
    const std::size_t filled = first + filled_[block];
    const std::size_t end = first + POOL_BLOCK_VALUES;
    if (filled < end && filled < count) gaps.push_back({filled, std::min(end, count)});
    if (filled > count) sources.push_back({std::max(first, count), filled});
  }
  std::reverse(sources.begin(), sources.end());
  auto source = sources.begin();
  std::uint32_t* pool = values_.data();
  for (Span gap : gaps) {
    while (gap.first < gap.last) {
      const std::size_t n = std::min(gap.last - gap.first, source->last - source->first);
      source->last -= n;
      std::memcpy(pool + gap.first, pool + source->last, n * sizeof(std::uint32_t));
      gap.first += n;
      if (source->first == source->last) ++source;
    }
  }
  return std::move(values_);
}

}  // namespace verdeel
