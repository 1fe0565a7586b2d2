#include "numbers/load/large_pool.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

namespace verdeel {

LargePool::LargePool(platform::Platform& platform, std::size_t most_values, std::size_t threads)
    : bins_(most_values / POOL_BIN_VALUES + 1 + threads) {
  values_.resize(bins_ * POOL_BIN_VALUES);
  // Large pages take a page fault for 2 MiB of values instead of 4 KiB. On one processor the 10M
  // values below 2^32 took 256 against 279 ms, interleaved. On 15, the threads' faults of small
  // pages waited for each other's lock of the page table they share (the bins of a 2 MiB page go
  // to every thread): 27.9 against 37.6 ms.
  platform.prefer_large_pages(values_.data(), values_.size() * sizeof(std::uint32_t));
  filled_ = zeroed<std::uint32_t>(bins_);
}

bool LargePool::keep(PoolCursor& cursor, const std::uint32_t* values, std::size_t count) {
  while (count > 0) {
    if (cursor.bin == PoolCursor::NO_BIN || cursor.filled == POOL_BIN_VALUES) {
      if (cursor.bin != PoolCursor::NO_BIN)
        filled_[cursor.bin] = static_cast<std::uint32_t>(POOL_BIN_VALUES);
      cursor.bin = next_bin_.fetch_add(1);
      cursor.filled = 0;
      if (cursor.bin >= bins_) {
        cursor.bin = PoolCursor::NO_BIN;
        return false;
      }
    }
    const std::size_t taken = std::min(count, POOL_BIN_VALUES - cursor.filled);
    std::memcpy(values_.data() + cursor.bin * POOL_BIN_VALUES + cursor.filled, values,
                taken * sizeof(std::uint32_t));
    cursor.filled += taken;
    values += taken;
    count -= taken;
  }
  return true;
}

void LargePool::close(PoolCursor& cursor) {
  if (cursor.bin != PoolCursor::NO_BIN)
    filled_[cursor.bin] = static_cast<std::uint32_t>(cursor.filled);
}

std::size_t LargePool::taken_bins() const { return std::min(next_bin_.load(), bins_); }

std::size_t LargePool::count() const {
  return std::accumulate(filled_.get(), filled_.get() + taken_bins(), std::size_t{0});
}

NumberList LargePool::copy() const {
  NumberList values(count());
  auto* out = values.data();
  for (std::size_t bin = 0; bin < taken_bins(); ++bin)
    out = std::copy_n(values_.data() + bin * POOL_BIN_VALUES, filled_[bin], out);
  return values;
}

// Each thread's last bin is part full, and the values of the bins past them fill the gaps,
// from the last.
NumberList LargePool::compact() && {
  const std::size_t bins = taken_bins();
  const std::size_t kept = count();
  struct Span {
    std::size_t first;
    std::size_t last;
  };
  std::vector<Span> gaps;     // below `kept`, in order
  std::vector<Span> sources;  // at `kept` and above, the last first
  for (std::size_t bin = 0; bin < bins; ++bin) {
    const std::size_t first = bin * POOL_BIN_VALUES;
    const std::size_t filled = first + filled_[bin];
    const std::size_t end = first + POOL_BIN_VALUES;
    if (filled < end && filled < kept) gaps.push_back({filled, std::min(end, kept)});
    if (filled > kept) sources.push_back({std::max(first, kept), filled});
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
