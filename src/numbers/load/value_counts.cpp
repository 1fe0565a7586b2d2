#include "numbers/load/value_counts.h"

#include <algorithm>

namespace verdeel {

namespace {

// A thread's own counts, four bytes a value, are added to the shared counts before they could wrap.
constexpr std::uint64_t FLUSH_AFTER = std::uint64_t{1} << 31;

// Adds `from`'s counts of [lowest, highest] to `to` and clears them, a chunk at a time under the
// chunk's lock, from the chunk `start` picks on. Under one lock for all, 15 threads that ended
// within 0.1 ms of each other took 2.6 ms more to add their counts of the 65,536 high halves, one
// after another.
void add_counts(SharedCounts& shared, Counts<std::uint64_t>& to, Counts<std::uint32_t>& from,
                std::uint32_t lowest, std::uint32_t highest, std::size_t start) {
  if (lowest > highest) return;
  const std::size_t first_chunk = lowest / COUNT_CHUNK_VALUES;
  const std::size_t chunks = highest / COUNT_CHUNK_VALUES - first_chunk + 1;
  for (std::size_t i = 0; i < chunks; ++i) {
    const std::size_t chunk = first_chunk + (start + i) % chunks;
    const std::size_t first = std::max<std::size_t>(lowest, chunk * COUNT_CHUNK_VALUES);
    const std::size_t last = std::min<std::size_t>(highest, (chunk + 1) * COUNT_CHUNK_VALUES - 1);
    const std::lock_guard<std::mutex> hold(shared.locks[chunk].lock);
    to.ready(first, last);
    // Only the counts that are not zero are written: pages of counts never used stay untouched.
    for (std::size_t value = first; value <= last; ++value) {
      if (from[value] == 0) continue;
      to[value] += from[value];
      from[value] = 0;
    }
  }
}

}  // namespace

void flush_counts(SharedCounts& shared, ThreadCounts& own, std::size_t start) {
  if (own.since_flush == 0) return;
  add_counts(shared, shared.small, own.small, own.lowest, own.highest, start);
  add_counts(shared, shared.highs, own.highs, own.lowest_high, own.highest_high, start);
  own.since_flush = 0;
  own.lowest = own.lowest_high = COUNTED_VALUES;
  own.highest = own.highest_high = 0;
}

void ready_to_count(SharedCounts& shared, ThreadCounts& own, std::size_t start, std::size_t count) {
  if (own.since_flush + count >= FLUSH_AFTER) flush_counts(shared, own, start);
  own.since_flush += count;
}

void ready_counts(SharedCounts& shared, ThreadCounts& own, std::size_t start, std::size_t count,
                  std::uint32_t lowest, std::uint32_t highest) {
  ready_to_count(shared, own, start, count);
  own.lowest = std::min(own.lowest, lowest);
  own.highest = std::max(own.highest, highest);
  own.small.ready(lowest, highest);
}

void ready_high_counts(ThreadCounts& own, std::uint32_t lowest_high, std::uint32_t highest_high) {
  own.highs.ready(lowest_high, highest_high);
  own.lowest_high = std::min(own.lowest_high, lowest_high);
  own.highest_high = std::max(own.highest_high, highest_high);
}

}  // namespace verdeel
