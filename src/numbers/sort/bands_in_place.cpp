#include "numbers/sort/bands_in_place.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

#include "base/line_aligned.h"

namespace verdeel {

namespace {

constexpr std::size_t TILE = BAND_TILE_VALUES;
constexpr std::size_t TILE_BYTES = TILE * sizeof(std::uint32_t);
constexpr std::size_t COUNTS_PER_LINE = CACHE_LINE_BYTES / sizeof(std::uint32_t);
// The most memory the stripes' buffers take together, beyond one a thread.
constexpr std::size_t STRIPE_BUFFER_BYTES = std::size_t{16} << 20;

// The values move a tile at a time, as in-place parallel radix sorts move them (local
// classification into buffers, then a tile permutation). With tiles of two values, bands 0
// (high halves below 1000) at [0, 2) and 1 at [2, 4), and the values 4000000000 70000 4000000001
// 70001 in one stripe:
//   classify  4000000000 and 4000000001 fill band 1's buffer, written back as tile 0; 70000 and
//             70001 fill band 0's, written back as tile 1: | 4000000000 4000000001 | 70000 70001 |
//   place     tile 1 is taken (band 1's part) and goes to band 0's next tile, 0, whose tile
//             of band 1 comes out and goes to band 1's next, 1, now room:
//             | 70000 70001 | 4000000000 4000000001 |
// What the buffers hold at the end (fewer than a tile a band) fills the room left in each band.
// REQUIRES: the bands' counts those of the values (else the move fails, and leaves them in no
// order); room for a tile past the last.
// Guarded by the row "10M values below 2^32" of bench/run_bench.py.

// A band's pointers, on a cache line of their own, since every thread takes tiles and slots:
// its next tile to write (low half) and the end of its tiles not yet placed (high half), and how
// many threads are reading a tile taken from it (place_tiles).
struct alignas(CACHE_LINE_BYTES) BandPointers {
  std::atomic<std::uint64_t> tiles{0};
  std::atomic<std::uint32_t> reading{0};
};

// The list cut into tiles of TILE values; band k's part of it holds the tiles from
// first_tile(k), the first that starts in it, to first_tile(k + 1).
struct InPlace {
  std::uint32_t* values = nullptr;
  std::size_t count = 0;
  const std::uint16_t* band_of_high = nullptr;
  const std::size_t* ends = nullptr;
  std::size_t bands = 0;
  std::size_t threads = 0;
  // The stripes of the list, each classified by one member (classify): a buffer of TILE values
  // for each band, how many each holds, and where the stripe's full tiles end.
  std::size_t stripes = 0;
  std::size_t stripe_values = 0;  // a multiple of TILE
  std::uint32_t* buffers = nullptr;
  std::uint32_t* buffered = nullptr;
  std::size_t buffered_stride = 0;  // each stripe's counts on cache lines of their own
  std::size_t* written = nullptr;
  BandPointers* pointers = nullptr;
  // Each band's values placed past its end, in the next band's part (save_overflow).
  std::uint32_t* overflow = nullptr;
  std::uint32_t* overflowed = nullptr;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};

  std::size_t band_of(std::uint32_t value) const { return band_of_high[value >> 16]; }
  std::size_t start(std::size_t band) const { return band == 0 ? 0 : ends[band - 1]; }
  std::size_t first_tile(std::size_t band) const { return (start(band) + TILE - 1) / TILE; }
  std::size_t placed_to(std::size_t band) const {
    return static_cast<std::uint32_t>(pointers[band].tiles.load());
  }
};

// Step 1, a stripe at a time: each value goes to its band's buffer, and a full buffer back into
// the stripe, from its start. The stripe so ends in full tiles of one band each, then room; what
// is left in the buffers, fewer than a tile a band, waits for the last step.
void classify(void* context, std::size_t) {
  InPlace& p = *static_cast<InPlace*>(context);
  for (std::size_t stripe; (stripe = p.next.fetch_add(1)) < p.stripes;) {
    std::uint32_t* const buffers = p.buffers + stripe * p.bands * TILE;
    std::uint32_t* const buffered = p.buffered + stripe * p.buffered_stride;
    // In locals: the buffers' stores could otherwise be taken to change what p points to.
    std::uint32_t* const values = p.values;
    const std::uint16_t* const band_of_high = p.band_of_high;
    const std::size_t first = stripe * p.stripe_values;
    const std::size_t last = std::min(p.count, first + p.stripe_values);
    std::uint32_t* to = values + first;  // never past the values read
    for (const std::uint32_t* from = values + first; from != values + last; ++from) {
      const std::uint32_t value = *from;
      const std::size_t band = band_of_high[value >> 16];
      std::uint32_t* const buffer = buffers + band * TILE;
      const std::uint32_t filled = buffered[band];
      buffer[filled] = value;
      if (filled + 1 == TILE) {
        std::memcpy(to, buffer, TILE_BYTES);
        to += TILE;
        buffered[band] = 0;
      } else {
        buffered[band] = filled + 1;
      }
    }
    const auto written = static_cast<std::size_t>(to - values);
    p.written[stripe] = written;
  }
}

bool full_tile(const InPlace& p, std::size_t tile) {
  const std::size_t at = tile * TILE;
  const std::size_t stripe = at / p.stripe_values;
  return stripe < p.stripes && at < p.written[stripe];
}

// Step 2, a band at a time: the full tiles in the band's part are moved to its front (from the
// back into the room in front), and its pointers set: tiles to place from its first, up to the
// last full one.
void gather_full_tiles(void* context, std::size_t) {
  InPlace& p = *static_cast<InPlace*>(context);
  for (std::size_t band; (band = p.next.fetch_add(1)) < p.bands;) {
    const std::size_t first = p.first_tile(band);
    std::size_t front = first;
    std::size_t back = p.first_tile(band + 1);
    for (;;) {
      while (front < back && full_tile(p, front)) ++front;
      while (front < back && !full_tile(p, back - 1)) --back;
      if (front == back) break;
      std::memcpy(p.values + front * TILE, p.values + (back - 1) * TILE, TILE_BYTES);
      ++front;
      --back;
    }
    p.pointers[band].tiles = first | std::uint64_t{front} << 32;
  }
}

// Takes into `hand` the last tile of band k not yet placed; false when none is left.
bool take_tile(InPlace& p, std::size_t band, std::uint32_t* hand) {
  std::atomic<std::uint64_t>& pointer = p.pointers[band].tiles;
  std::atomic<std::uint32_t>& reading = p.pointers[band].reading;
  reading.fetch_add(1);
  std::uint64_t now = pointer.load();
  for (;;) {
    const auto write = static_cast<std::uint32_t>(now);
    const auto read = static_cast<std::uint32_t>(now >> 32);
    if (read <= write) break;
    if (pointer.compare_exchange_weak(now, now - (std::uint64_t{1} << 32))) {
      std::memcpy(hand, p.values + std::size_t{read - 1} * TILE, TILE_BYTES);
      reading.fetch_sub(1);
      return true;
    }
  }
  reading.fetch_sub(1);
  return false;
}

// Puts the tile in `hand` into the next tile of its band: one not yet placed is swapped out
// into the hand and goes on to its own band (or stays, if it is of this band already); room is
// written once no thread reads a tile taken from there.
void place_tile(InPlace& p, std::uint32_t* hand, std::uint32_t* spare) {
  for (;;) {
    const std::size_t band = p.band_of(hand[0]);
    const std::uint64_t now = p.pointers[band].tiles.fetch_add(1);
    const auto write = static_cast<std::uint32_t>(now);
    const auto read = static_cast<std::uint32_t>(now >> 32);
    if (write >= p.first_tile(band + 1)) {  // more full tiles than the band has room for
      p.failed = true;
      return;
    }
    // cppcheck-suppress redundantInitialization ; a false finding: `slot` is read below
    std::uint32_t* const slot = p.values + std::size_t{write} * TILE;
    if (write < read) {
      if (p.band_of(slot[0]) == band) continue;  // already in its band
      std::memcpy(spare, slot, TILE_BYTES);
      std::memcpy(slot, hand, TILE_BYTES);
      std::swap(hand, spare);
      continue;
    }
    while (p.pointers[band].reading.load() != 0) std::this_thread::yield();
    std::memcpy(slot, hand, TILE_BYTES);
    return;
  }
}

// Step 3: the full tiles go to their bands, each member taking them from one band after
// another (a tile permutation, as in-place parallel radix sorts permute their blocks), starting
// at bands of their own so that they seldom meet.
void place_tiles(void* context, std::size_t member) {
  InPlace& p = *static_cast<InPlace*>(context);
  std::uint32_t hands[2][TILE];
  std::size_t band = member * p.bands / p.threads % p.bands;
  for (std::size_t tried = 0; tried < p.bands && !p.failed.load(std::memory_order_relaxed);) {
    if (take_tile(p, band, hands[0])) {
      place_tile(p, hands[0], hands[1]);
      tried = 0;
    } else {
      band = (band + 1) % p.bands;
      ++tried;
    }
  }
}

// Step 4, a band at a time: the values its last tile put past its end, into the next band's
// part, are copied out before that band's room is filled.
void save_overflow(void* context, std::size_t) {
  InPlace& p = *static_cast<InPlace*>(context);
  for (std::size_t band; (band = p.next.fetch_add(1)) < p.bands;) {
    const std::size_t placed_end = p.placed_to(band) * TILE;
    std::size_t over = 0;
    if (p.placed_to(band) > p.first_tile(band) && placed_end > p.ends[band]) {
      over = placed_end - p.ends[band];
      std::memcpy(p.overflow + band * TILE, p.values + p.ends[band], over * sizeof(std::uint32_t));
    }
    p.overflowed[band] = static_cast<std::uint32_t>(over);
  }
}

// Step 5, a band at a time: the room in its part, before its tiles and after them, is filled
// with its values past its end and those left in the buffers of every stripe.
void fill_room(void* context, std::size_t) {
  InPlace& p = *static_cast<InPlace*>(context);
  for (std::size_t band; (band = p.next.fetch_add(1)) < p.bands;) {
    const std::size_t begin = p.start(band);
    const std::size_t end = p.ends[band];
    struct Room {
      std::size_t at;
      std::size_t end;
    };
    // Before the band's first tile, and after its last (none when they reach its end).
    Room rooms[] = {{begin, std::min(p.first_tile(band) * TILE, end)},
                    {std::max(p.placed_to(band) * TILE, begin), end}};
    Room* room = rooms;
    Room* const rooms_end = rooms + 2;
    const auto put = [&](const std::uint32_t* from, std::size_t count) {
      while (count > 0) {
        while (room != rooms_end && room->at >= room->end) ++room;
        if (room == rooms_end) return false;
        const std::size_t n = std::min(count, room->end - room->at);
        std::memcpy(p.values + room->at, from, n * sizeof(std::uint32_t));
        room->at += n;
        from += n;
        count -= n;
      }
      return true;
    };
    bool fits = put(p.overflow + band * TILE, p.overflowed[band]);
    for (std::size_t stripe = 0; fits && stripe < p.stripes; ++stripe)
      fits = put(p.buffers + (stripe * p.bands + band) * TILE,
                 p.buffered[stripe * p.buffered_stride + band]);
    if (!fits || rooms[0].at < rooms[0].end || rooms[1].at < rooms[1].end) p.failed = true;
  }
}

void run_step(platform::ThreadTeam& team, InPlace& p, void (*step)(void*, std::size_t)) {
  p.next = 0;
  team.run(step, &p, p.threads);
}

}  // namespace

bool put_into_bands_in_place(platform::ThreadTeam& team, std::uint32_t* values, std::size_t count,
                             const std::uint16_t* band_of_high,
                             std::span<const std::size_t> band_ends, std::size_t threads) {
  InPlace p;
  p.values = values;
  p.count = count;
  p.band_of_high = band_of_high;
  p.ends = band_ends.data();
  p.bands = band_ends.size();
  if (count == 0 || p.bands == 0) return count == 0;
  p.threads = std::max<std::size_t>(1, std::min(threads, team.members()));
  // A stripe for each thread, and up to four, so that one that begins late, or is held up, holds
  // the rest up less, as far as their buffers' memory allows.
  const std::size_t tiles = (count + TILE - 1) / TILE;
  const std::size_t stripes =
      p.threads == 1 ? 1
                     : std::clamp<std::size_t>(STRIPE_BUFFER_BYTES / (p.bands * TILE_BYTES),
                                               p.threads, 4 * p.threads);
  p.stripe_values = (tiles + stripes - 1) / stripes * TILE;
  p.stripes = (count + p.stripe_values - 1) / p.stripe_values;
  // The buffers (9 MiB for 10M values on 15 threads) on large pages, and given back with the
  // team's threads: their small pages' faults and the interrupts that giving them back sends to
  // every processor took 27.4 against 25.3 ms on 15 processors, interleaved.
  const std::shared_ptr<std::uint32_t[]> buffers(new std::uint32_t[p.stripes * p.bands * TILE]);
  team.platform().prefer_large_pages(buffers.get(), p.stripes * p.bands * TILE_BYTES);
  team.keep_until_end(buffers);
  // The counts of one stripe share no cache line with the next's, which another thread fills at
  // the same time: on 15 processors, the lines shared at the stripes' edges went back and forth
  // between them, and classifying 10M values took 4.8 against 3.1 ms (the whole run 24.9 against
  // 23.3 ms, interleaved).
  p.buffered_stride = (p.bands + COUNTS_PER_LINE - 1) / COUNTS_PER_LINE * COUNTS_PER_LINE;
  const LineAlignedBytes buffered =
      line_aligned_bytes(p.stripes * p.buffered_stride * sizeof(std::uint32_t));
  std::memset(buffered.get(), 0, p.stripes * p.buffered_stride * sizeof(std::uint32_t));
  const auto written = std::make_unique<std::size_t[]>(p.stripes);
  const auto pointers = std::make_unique<BandPointers[]>(p.bands);
  const auto overflow = std::make_unique_for_overwrite<std::uint32_t[]>(p.bands * TILE);
  const auto overflowed = std::make_unique<std::uint32_t[]>(p.bands);
  p.buffers = buffers.get();
  p.buffered = reinterpret_cast<std::uint32_t*>(buffered.get());
  p.written = written.get();
  p.pointers = pointers.get();
  p.overflow = overflow.get();
  p.overflowed = overflowed.get();
  for (auto* step : {classify, gather_full_tiles, place_tiles, save_overflow, fill_room}) {
    run_step(team, p, step);
    if (p.failed) return false;
  }
  return true;
}

}  // namespace verdeel
