// Counting the values as the loading threads parse them: each thread counts the small values, and
// the large values by their high halves, in counts of its own, and adds them to the shared counts
// a chunk at a time, under locks of their own, before they could wrap and once it is done.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "base/line_aligned.h"
#include "base/zeroed.h"
#include "numbers/numbers.h"

namespace verdeel {

// An array of COUNTED_VALUES counts from `zeroed`, each of its pages written before it is first
// read. A page first read is mapped to the system's page of zeros, and the write after it then
// copies that page and makes every processor the threads run on drop the old one from its TLB (a
// shootdown, which stops every thread for a while); a page first written is simply given.
template <class T>
struct Counts {
  static constexpr std::size_t PER_PAGE = PAGE_BYTES / sizeof(T);
  ZeroedArray<T> values = zeroed<T>(COUNTED_VALUES);
  // A flag a page, each its own byte: the threads add their counts to the shared ones a chunk
  // (COUNT_CHUNK_VALUES, whole pages) at a time, each under its own lock.
  bool written[COUNTED_VALUES / PER_PAGE] = {};

  // Readies the counts of [first, last] to be read: a page not yet written is still all zeros,
  // and gets a zero written into it.
  void ready(std::size_t first, std::size_t last) {
    for (std::size_t page = first / PER_PAGE; page <= last / PER_PAGE; ++page) {
      if (written[page]) continue;
      written[page] = true;
      values[page * PER_PAGE] = 0;
    }
  }
  T& operator[](std::size_t value) { return values[value]; }
};

// The shared counts are added to a chunk of COUNT_CHUNK_VALUES at a time, each under a lock of
// its own (on a cache line of its own): whole pages of counts of either width.
constexpr std::size_t COUNT_CHUNK_VALUES = 4096;
static_assert(COUNT_CHUNK_VALUES % Counts<std::uint32_t>::PER_PAGE == 0 &&
              COUNT_CHUNK_VALUES % Counts<std::uint64_t>::PER_PAGE == 0);
struct alignas(CACHE_LINE_BYTES) CountLock {
  std::mutex lock;
};

// The counts every thread adds to: of the small values, and of the large values' high halves.
struct SharedCounts {
  Counts<std::uint64_t> small;
  Counts<std::uint64_t> highs;
  CountLock locks[COUNTED_VALUES / COUNT_CHUNK_VALUES];
};

// A thread's own counts, four bytes a value, with the range of the values counted since they were
// last added to the shared ones, and of the high halves.
struct ThreadCounts {
  Counts<std::uint32_t> small;
  Counts<std::uint32_t> highs;
  std::uint64_t since_flush = 0;
  std::uint32_t lowest = COUNTED_VALUES;
  std::uint32_t highest = 0;
  std::uint32_t lowest_high = COUNTED_VALUES;
  std::uint32_t highest_high = 0;
};

// Adds the thread's counts to the shared ones and clears them, a chunk at a time under the chunk's
// lock, from the chunk `start` picks on: so the threads that end together add theirs side by side.
void flush_counts(SharedCounts& shared, ThreadCounts& own, std::size_t start);

// Readies the thread's counts to take `count` more values: added to the shared ones first if they
// could wrap.
void ready_to_count(SharedCounts& shared, ThreadCounts& own, std::size_t start, std::size_t count);

// Readies the thread's counts to take `count` more values in [lowest, highest]: added first if
// they could wrap, then the range widened, so that a flush never drops a range still to be counted.
void ready_counts(SharedCounts& shared, ThreadCounts& own, std::size_t start, std::size_t count,
                  std::uint32_t lowest, std::uint32_t highest);

// Readies the thread's counts of high halves to take values whose high halves lie in
// [lowest_high, highest_high].
void ready_high_counts(ThreadCounts& own, std::uint32_t lowest_high, std::uint32_t highest_high);

}  // namespace verdeel
