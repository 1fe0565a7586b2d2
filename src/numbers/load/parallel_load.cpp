#include "numbers/load/parallel_load.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <numeric>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "base/line_aligned.h"
#include "numbers/load/content_hash.h"
#include "numbers/load/file_pieces.h"
#include "numbers/scan/block_scan.h"
#include "numbers/scan/number_scan.h"
#include "numbers/sort/bands_in_place.h"
#include "platform/thread_team.h"

namespace verdeel {

namespace {

// A thread's own counts, four bytes a value, added to the shared counts before they could wrap.
constexpr std::uint64_t FLUSH_AFTER = std::uint64_t{1} << 31;

// Zeroed memory for the counts from the system, which takes a page only when it is used.
struct FreeMemory {
  void operator()(void* memory) const { std::free(memory); }
};
template <class T>
std::unique_ptr<T[], FreeMemory> zeroed(std::size_t count) {
  void* memory = std::calloc(count, sizeof(T));
  if (memory == nullptr) throw std::bad_alloc();
  return std::unique_ptr<T[], FreeMemory>(static_cast<T*>(memory));
}

// An array of COUNTED_VALUES counts from `zeroed`, each of its pages written before it is first
// read. A page first read is mapped to the system's page of zeros, and the write after it then
// copies that page and makes every processor the threads run on drop the old one from its TLB (a
// shootdown, which stops every thread for a while); a page first written is simply given.
template <class T>
struct Counts {
  static constexpr std::size_t PER_PAGE = 4096 / sizeof(T);
  std::unique_ptr<T[], FreeMemory> values = zeroed<T>(COUNTED_VALUES);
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

// The large values are sorted in bands: values of the same high half (value >> 16) go to one band,
// and each band holds about BAND_VALUES values or the values of one high half, whichever is more,
// so that a thread sorts a band within its caches. There are at most MAX_BANDS bands.
constexpr std::size_t BAND_VALUES = std::size_t{1} << 16;
constexpr std::size_t MAX_BANDS = std::size_t{1} << 12;

// The next free slot of a band, on a cache line of its own, since every thread takes slots.
struct alignas(CACHE_LINE_BYTES) BandCursor {
  std::atomic<std::size_t> next{0};
};

struct Worker;

// The values a block of the pool holds, 16,384 (64 KiB): each thread's last block is part full, and
// the gaps they leave are filled from the last blocks before the values go to their bands
// (compact_pool), which takes longer the larger the blocks.
constexpr std::size_t POOL_BLOCK_VALUES = std::size_t{1} << 14;
static_assert(POOL_BLOCK_VALUES >= 2 * BAND_BLOCK_VALUES);  // the room bands_in_place needs
constexpr std::size_t NO_BLOCK = ~std::size_t{0};

// What the threads do with each piece: load it (the first pass), read it again to put its large
// values into their bands (the second, without room to keep them), or only hash it, for the second
// read before a bad token.
enum class Pass { First, Scatter, Hash };

// No piece: no bad token has been found.
constexpr std::size_t NO_PIECE = ~std::size_t{0};

struct Shared {
  platform::Platform* platform = nullptr;
  const platform::File* file = nullptr;
  Worker* workers = nullptr;
  std::size_t threads = 0;  // the workers, one a member of the team from member 0 on
  std::uint64_t size = 0;
  std::size_t pieces = 0;
  std::atomic<std::size_t> next_piece{0};
  Pass pass = Pass::First;
  std::atomic<bool> refused{false};  // a piece holds what the threads leave to the caller
  // The first piece whose scan met a token that is not a number, and that token (copied into its
  // bytes, PIECE_BUFFER_BYTES long), under `bad_lock`. The pieces after it are then only read and
  // checked as UTF-8: the token ends the numbers, and text that is not UTF-8 anywhere counts
  // for more. Each piece's count of values is kept for the second read (the bad piece's: those
  // before the token).
  std::atomic<std::size_t> bad_piece{NO_PIECE};
  std::mutex bad_lock;
  BadToken* bad = nullptr;
  std::uint32_t* piece_values = nullptr;
  // Where the threads keep the large values as they parse them: POOL_BLOCK_VALUES a block, each
  // thread filling a block of its own and taking the next free one (next_block) once it is full,
  // with room for as many as the file can hold. There they are put into their bands, in place
  // (put_into_bands), and the pool becomes their list: the file is read once.
  std::uint32_t* pool = nullptr;
  std::size_t pool_blocks = 0;
  std::atomic<std::size_t> next_block{0};
  std::uint32_t* block_fill = nullptr;  // how many values each block taken holds
  // Without room for the pool, the list of large values: room for `room` of them, made by the
  // caller, or null when there was no room for any either (then a large value leaves the file to
  // the caller). Its slots are taken by `taken`, a piece's at a time. Once they do not fit, the
  // threads go on `scattering`: they only count the large values by their high halves, and the
  // second pass reads the pieces that hold them again and puts each straight into its band.
  std::uint32_t* list = nullptr;
  std::size_t room = 0;
  std::atomic<std::size_t> taken{0};
  std::atomic<bool> scattering{false};
  unsigned char* with_large = nullptr;  // a byte a piece: 1 when the piece holds a large value
  // When the content is hashed, each piece's hash (content_hash.h), which the second pass checks.
  std::uint64_t* piece_hashes = nullptr;
  // Where a second read may follow: for each piece, the hash of the bytes past its end that its
  // last token takes (hash_block), which are the next piece's.
  std::uint64_t* tail_hashes = nullptr;
  CountLock count_locks[COUNTED_VALUES / COUNT_CHUNK_VALUES];
  Counts<std::uint64_t>* counts = nullptr;  // of the small values
  Counts<std::uint64_t>* highs = nullptr;   // of the large values' high halves
  // The second pass: each large value goes to band `band_of_high[value >> 16]`, whose slots end at
  // band_ends[band] and are taken by cursors[band].
  const std::uint16_t* band_of_high = nullptr;
  const std::size_t* band_ends = nullptr;
  BandCursor* cursors = nullptr;
  std::size_t bands = 0;
  std::atomic<std::size_t> next_slice{0};  // of the list, for touch_list
  std::atomic<std::size_t> slices_touched{0};
};

// What a thread works in, all of it made before the threads start, so that a thread allocates
// nothing: memory that a thread allocates makes the system change the process's memory map while
// the other threads fault pages in, so that they wait for each other, and the allocator keeps
// an arena of address space for each thread that allocated, after it has ended.
struct Worker {
  Shared* shared = nullptr;
  LineAlignedBytes bytes = line_aligned_bytes(PIECE_BUFFER_BYTES);
  NumberList values;
  Counts<std::uint32_t> counts;  // of the small values
  Counts<std::uint32_t> highs;   // of the large values' high halves
  std::uint64_t since_flush = 0;
  // The range of the values counted since the last flush, and of the high halves.
  std::uint32_t lowest = COUNTED_VALUES;
  std::uint32_t highest = 0;
  std::uint32_t lowest_high = COUNTED_VALUES;
  std::uint32_t highest_high = 0;
  // A piece's count or next slot of each band, on the second pass.
  std::vector<std::size_t> band_slots;
  std::size_t block = NO_BLOCK;  // the block of the pool it fills, and how far
  std::size_t in_block = 0;

  Worker() { values.reserve(scan_room(PIECE_BUFFER_BYTES)); }
};

// Adds `from`'s counts of [lowest, highest] to `to` and clears them, a chunk at a time under the
// chunk's lock, from the chunk `start` picks on: so the threads that end together add theirs side
// by side. Under one lock for all, 15 threads that ended within 0.1 ms of each other took 2.6 ms
// more to add their counts of the 65,536 high halves, one after another.
void add_counts(Shared& shared, Counts<std::uint64_t>& to, Counts<std::uint32_t>& from,
                std::uint32_t lowest, std::uint32_t highest, std::size_t start) {
  if (lowest > highest) return;
  const std::size_t first_chunk = lowest / COUNT_CHUNK_VALUES;
  const std::size_t chunks = highest / COUNT_CHUNK_VALUES - first_chunk + 1;
  for (std::size_t i = 0; i < chunks; ++i) {
    const std::size_t chunk = first_chunk + (start + i) % chunks;
    const std::size_t first = std::max<std::size_t>(lowest, chunk * COUNT_CHUNK_VALUES);
    const std::size_t last = std::min<std::size_t>(highest, (chunk + 1) * COUNT_CHUNK_VALUES - 1);
    const std::lock_guard<std::mutex> hold(shared.count_locks[chunk].lock);
    to.ready(first, last);
    // Only the counts that are not zero are written: pages of counts never used stay untouched.
    for (std::size_t value = first; value <= last; ++value) {
      if (from[value] == 0) continue;
      to[value] += from[value];
      from[value] = 0;
    }
  }
}

void flush_counts(Shared& shared, Worker& worker) {
  if (worker.since_flush == 0) return;
  const auto start = static_cast<std::size_t>(&worker - shared.workers);
  add_counts(shared, *shared.counts, worker.counts, worker.lowest, worker.highest, start);
  add_counts(shared, *shared.highs, worker.highs, worker.lowest_high, worker.highest_high, start);
  worker.since_flush = 0;
  worker.lowest = worker.lowest_high = COUNTED_VALUES;
  worker.highest = worker.highest_high = 0;
}

// Readies the worker's counts to take `count` more values: flushed first if they could wrap.
void ready_to_count(Shared& shared, Worker& worker, std::size_t count) {
  if (worker.since_flush + count >= FLUSH_AFTER) flush_counts(shared, worker);
  worker.since_flush += count;
}

// Readies the worker's counts to take `count` more values in [lowest, highest]: flushed first if
// they could wrap, then the range widened, so that a flush never drops a range still to be counted.
void ready_counts(Shared& shared, Worker& worker, std::size_t count, std::uint32_t lowest,
                  std::uint32_t highest) {
  ready_to_count(shared, worker, count);
  worker.lowest = std::min(worker.lowest, lowest);
  worker.highest = std::max(worker.highest, highest);
  worker.counts.ready(lowest, highest);
}

// Moves values[at] to values[large++] if it is large, taking back the count that counting it by
// its low 16 bits gave.
inline void take_large(Worker& worker, std::uint32_t* values, std::size_t at, std::size_t& large) {
  if (values[at] < COUNTED_VALUES) return;
  --worker.counts[values[at] & (COUNTED_VALUES - 1)];
  values[large++] = values[at];
}

// Counts the small values of a piece with large ones among them and moves the large ones to the
// front of its values, in file order; returns how many are large. A piece of mostly small values,
// as when a few large ones are spread through the file, is counted as one of small values is, each
// value by its low 16 bits, with no test (a test there would take twice the time); then the large
// ones are found sixteen at a time, most sixteens holding none, which one OR of them tells (a
// filter before the search), and their counts taken back. For the values 7 70000 5 ..., sixteen
// to a group:
//   counts   ++counts[7], ++counts[70000 & 0xFFFF], ++counts[5], ...
//   OR       7 | 70000 | 5 | ... has a bit of 65536 or above: this sixteen holds one, 70000
//            goes first, and --counts[70000 & 0xFFFF]
// A piece of mostly large values takes a branch that goes the same way nearly every time.
// REQUIRES: `lowest` is the lowest of the piece's values, below COUNTED_VALUES, and one is above.
// Guarded by the row "10M values below 800, 1,000 of them 100000" of bench/run_bench.py.
std::size_t split_piece(Shared& shared, Worker& worker, std::uint32_t lowest) {
  std::uint32_t* values = worker.values.data();
  const std::size_t size = worker.values.size();
  // Whether most are small, by the first few.
  const std::size_t sample = std::min<std::size_t>(size, 64);
  std::size_t small = 0;
  for (std::size_t i = 0; i < sample; ++i) small += values[i] < COUNTED_VALUES ? 1 : 0;
  std::size_t large = 0;
  if (small < sample / 2) {
    // The highest of the small ones, in a pass the compiler does in vectors: a large value is
    // masked to zero (a plain `value < COUNTED_VALUES ? value : 0` is not done in vectors). So
    // only the pages of counts that the few small ones take are used.
    static_assert(COUNTED_VALUES == 1 << 16);
    std::uint32_t highest_small = 0;
    for (std::size_t i = 0; i < size; ++i) {
      const std::uint32_t keep = 0U - static_cast<std::uint32_t>((values[i] >> 16) == 0);
      highest_small = std::max(highest_small, values[i] & keep);
    }
    ready_counts(shared, worker, size, lowest, highest_small);
    for (std::size_t i = 0; i < size; ++i) {
      if (values[i] < COUNTED_VALUES)
        ++worker.counts[values[i]];
      else
        values[large++] = values[i];
    }
    return large;
  }
  // Every value is counted by its low 16 bits, a large one's anywhere: every page of the counts
  // is used, and they are added up to the last. A pass for the highest of the small ones cost the
  // file of 1,000 large values among 10M small ones 1.2 ms of its 17.5 on one processor.
  ready_counts(shared, worker, size, lowest, COUNTED_VALUES - 1);
  worker.counts.ready(0, COUNTED_VALUES - 1);
  for (std::size_t i = 0; i < size; ++i) ++worker.counts[values[i] & (COUNTED_VALUES - 1)];
  std::size_t i = 0;
  // Sixteen values are eight words of two, in the processor's own order: either way each value's
  // high half, which only a large one has bits in, is where these bits are.
  constexpr std::uint64_t LARGE_BITS = 0xFFFF0000FFFF0000ULL;
  for (; i + 16 <= size; i += 16) {
    std::uint64_t any = 0;
    for (std::size_t k = 0; k < 16; k += 2) {
      std::uint64_t pair;
      std::memcpy(&pair, values + i + k, sizeof pair);
      any |= pair;
    }
    if ((any & LARGE_BITS) == 0) continue;
    for (std::size_t k = i; k < i + 16; ++k) take_large(worker, values, k, large);
  }
  for (; i < size; ++i) take_large(worker, values, i, large);
  return large;
}

// Reads piece k into the worker's buffer (file_pieces.h). Where the content is hashed, the piece's
// hash is kept, and on the second pass checked against the first's. False when the threads cannot
// take it.
bool read_piece(Shared& shared, Worker& worker, std::size_t piece, PieceRead& read) {
  const platform::Result<bool> whole = read_piece_bytes(*shared.platform, *shared.file, shared.size,
                                                        piece, worker.bytes.get(), read);
  // A file that failed to read or is shorter than it was is the caller's to report.
  if (!whole.ok() || !whole.value()) return false;
  if (shared.piece_hashes != nullptr) {
    static_assert(PARALLEL_PIECE_BYTES == CONTENT_BLOCK_BYTES);
    const std::uint64_t hash = piece_hash(piece, worker.bytes.get(), read);
    if (shared.pass == Pass::Scatter && hash != shared.piece_hashes[piece]) return false;
    shared.piece_hashes[piece] = hash;
  }
  return true;
}

// Keeps the hash of the bytes past piece k's end that the text of the piece takes (up to `last` of
// the buffer), where the pieces are hashed.
void keep_tail_hash(Shared& shared, std::size_t piece, const unsigned char* bytes,
                    const PieceRead& read, std::size_t last) {
  if (shared.piece_hashes == nullptr) return;
  shared.tail_hashes[piece] = tail_hash(piece, bytes, read, last);
}

// Keeps the bad token that piece k's scan met, if no piece before it has one.
void note_bad_token(Shared& shared, std::size_t piece, const PieceRead& read,
                    const unsigned char* bytes, const NumberScan& scan) {
  const std::lock_guard<std::mutex> hold(shared.bad_lock);
  if (piece >= shared.bad_piece.load(std::memory_order_relaxed)) return;
  BadToken& bad = *shared.bad;
  std::memcpy(bad.bytes.get(), scan.bad_token.data(), scan.bad_token.size());
  bad.text = std::string_view(bad.bytes.get(), scan.bad_token.size());
  bad.failure = scan.failure;
  bad.offset = offset_in_file(read, bytes, scan.bad_token.data());
  shared.bad_piece.store(piece, std::memory_order_relaxed);
}

// How parse_piece ended: every token of the piece a number, one that is not (kept, with the
// values before it), or a piece the threads cannot take.
enum class PieceEnd { Numbers, BadToken, Refused };

// Reads piece k and parses it into the worker's values: the tokens that start in
// [k * PARALLEL_PIECE_BYTES, (k + 1) * PARALLEL_PIECE_BYTES). A token that is not a number is
// kept (note_bad_token) on the first pass only, and only in text that is UTF-8 throughout: what is
// not is the caller's.
PieceEnd parse_piece(Shared& shared, Worker& worker, std::size_t piece) {
  worker.values.clear();
  PieceRead read;
  if (!read_piece(shared, worker, piece, read)) return PieceEnd::Refused;
  const unsigned char* bytes = worker.bytes.get();
  PieceText text;
  if (!cut_piece(bytes, read, text)) return PieceEnd::Refused;
  if (shared.pass == Pass::First) keep_tail_hash(shared, piece, bytes, read, text.last);
  if (text.first >= text.last) return PieceEnd::Numbers;
  const NumberScan scan = scan_numbers(piece_chars(bytes, text), true, worker.values);
  if (scan.failure == ParseFailure::None) return PieceEnd::Numbers;
  // The piece that owns a token checks it: the token may go on past the piece.
  if (shared.pass != Pass::First || !piece_is_utf8(bytes, read, text.last))
    return PieceEnd::Refused;
  note_bad_token(shared, piece, read, bytes, scan);
  return PieceEnd::BadToken;
}

// Keeps `count` values in the worker's blocks of the pool, taking the next free block as one fills.
// False when the pool has none left, which a file as it was when opened cannot make happen: the
// pool has room for as many large values as it can hold, and a block for each thread more.
bool keep_in_pool(Shared& shared, Worker& worker, const std::uint32_t* values, std::size_t count) {
  while (count > 0) {
    if (worker.block == NO_BLOCK || worker.in_block == POOL_BLOCK_VALUES) {
      if (worker.block != NO_BLOCK)
        shared.block_fill[worker.block] = static_cast<std::uint32_t>(POOL_BLOCK_VALUES);
      worker.block = shared.next_block.fetch_add(1);
      worker.in_block = 0;
      if (worker.block >= shared.pool_blocks) {
        worker.block = NO_BLOCK;
        return false;
      }
    }
    const std::size_t taken = std::min(count, POOL_BLOCK_VALUES - worker.in_block);
    std::memcpy(shared.pool + worker.block * POOL_BLOCK_VALUES + worker.in_block, values,
                taken * sizeof(std::uint32_t));
    worker.in_block += taken;
    values += taken;
    count -= taken;
  }
  return true;
}

// Counts the high halves of the `large` values at the front of the worker's values, and keeps them
// in the pool, or without one in the shared list while it has room for them. `lowest` and
// `highest` are the piece's: when the lowest is large, so is every value, and the range of their
// high halves needs no pass of its own. False when it cannot keep them.
bool take_large_values(Shared& shared, Worker& worker, std::size_t piece, std::size_t large,
                       std::uint32_t lowest, std::uint32_t highest) {
  shared.with_large[piece] = 1;
  const std::uint32_t* values = worker.values.data();
  std::uint32_t lowest_high = lowest >> 16;
  std::uint32_t highest_high = highest >> 16;
  if (lowest < COUNTED_VALUES) {  // a few large ones among small ones, at the front
    lowest_high = COUNTED_VALUES;
    highest_high = 0;
    for (std::size_t i = 0; i < large; ++i) {
      lowest_high = std::min(lowest_high, values[i] >> 16);
      highest_high = std::max(highest_high, values[i] >> 16);
    }
  }
  worker.highs.ready(lowest_high, highest_high);
  worker.lowest_high = std::min(worker.lowest_high, lowest_high);
  worker.highest_high = std::max(worker.highest_high, highest_high);
  for (std::size_t i = 0; i < large; ++i) ++worker.highs[values[i] >> 16];

  if (shared.pool != nullptr) return keep_in_pool(shared, worker, values, large);
  if (shared.scattering.load(std::memory_order_relaxed)) return true;
  std::size_t at = shared.taken.load();
  do {
    if (at + large > shared.room) {
      shared.scattering.store(true);
      return true;
    }
  } while (!shared.taken.compare_exchange_weak(at, at + large));
  std::memcpy(shared.list + at, values, large * sizeof(std::uint32_t));
  return true;
}

// The first pass over piece k: its small values counted, its large ones counted by their high
// halves and listed while the list has room. False when the threads cannot take it.
bool load_piece(Shared& shared, Worker& worker, std::size_t piece) {
  const PieceEnd end = parse_piece(shared, worker, piece);
  shared.piece_values[piece] = static_cast<std::uint32_t>(worker.values.size());
  if (end != PieceEnd::Numbers) return end == PieceEnd::BadToken;
  // Once a token that is not a number has been found, the values go no further.
  if (worker.values.empty() || shared.bad_piece.load(std::memory_order_relaxed) != NO_PIECE)
    return true;

  // The range of the piece's values, in one pass the compiler does in vectors.
  std::uint32_t lowest = ~std::uint32_t{0};
  std::uint32_t highest = 0;
  for (std::uint32_t value : worker.values) {
    lowest = std::min(lowest, value);
    highest = std::max(highest, value);
  }
  if (highest < COUNTED_VALUES) {
    ready_counts(shared, worker, worker.values.size(), lowest, highest);
    for (std::uint32_t value : worker.values) ++worker.counts[value];
    return true;
  }
  // Large values among them: the small ones are counted, the large ones moved to the front of
  // the piece's values and from there to the shared list.
  if (shared.pool == nullptr && shared.list == nullptr) return false;
  std::size_t large = worker.values.size();  // when none is small
  if (lowest < COUNTED_VALUES)
    large = split_piece(shared, worker, lowest);
  else
    ready_to_count(shared, worker, large);
  return take_large_values(shared, worker, piece, large, lowest, highest);
}

// The second pass over piece k, which holds large values: it is read and parsed again, and each
// large value put into the next slot of its band, the piece taking its slots of each band at once
// (a parallel scatter by the most significant digit, with the counts of the first pass for the
// band edges). For a piece of the values 70000 4000000000 70001 and bands 0 (high halves 1 to
// 999) and 1 (1000 and up):
//   count     band 0: 2, band 1: 1
//   take      band 0's cursor 0 → 2 (slots 0, 1), band 1's cursor 5 → 6 (slot 5)
//   scatter   list[0] = 70000, list[5] = 4000000000, list[1] = 70001
// The slots of a band are taken by one atomic add a piece, and the values of one piece go to a
// few dozen places in a row each, so the writes stay in the caches' lines.
// False when the piece is not as the first pass found it: a band it would fill has no slots left.
// REQUIRES: the bands planned (plan_bands) and their cursors at their starts; the list as long as
// the large values the first pass counted.
// Guarded by the row "10M values below 2^32" of bench/run_bench.py.
bool scatter_piece(Shared& shared, Worker& worker, std::size_t piece) {
  if (parse_piece(shared, worker, piece) != PieceEnd::Numbers) return false;
  std::size_t* slots = worker.band_slots.data();
  std::fill_n(slots, shared.bands, 0);
  for (std::uint32_t value : worker.values)
    if (value >= COUNTED_VALUES) ++slots[shared.band_of_high[value >> 16]];
  for (std::size_t band = 0; band < shared.bands; ++band) {
    if (slots[band] == 0) continue;
    const std::size_t at = shared.cursors[band].next.fetch_add(slots[band]);
    if (at + slots[band] > shared.band_ends[band]) return false;
    slots[band] = at;
  }
  for (std::uint32_t value : worker.values)
    if (value >= COUNTED_VALUES) shared.list[slots[shared.band_of_high[value >> 16]]++] = value;
  return true;
}

// The blocks of the pool the threads took.
std::size_t pooled_blocks(const Shared& shared) {
  return std::min(shared.next_block.load(), shared.pool_blocks);
}

// The list's pages are first written by all the threads at once, a slice each, before any value
// is put in: a page first written takes the system a while, which the threads then share, and a
// slice of pages in a row keeps their page tables apart, which each thread then takes alone.
constexpr std::size_t TOUCH_SLICE_VALUES = std::size_t{1} << 16;

void touch_list(Shared& shared) {
  const std::size_t slices =
      (shared.band_ends[shared.bands - 1] + TOUCH_SLICE_VALUES - 1) / TOUCH_SLICE_VALUES;
  constexpr std::size_t PAGE_VALUES = 4096 / sizeof(std::uint32_t);
  for (std::size_t slice; (slice = shared.next_slice.fetch_add(1)) < slices;) {
    const std::size_t end =
        std::min(shared.band_ends[shared.bands - 1], (slice + 1) * TOUCH_SLICE_VALUES);
    for (std::size_t at = slice * TOUCH_SLICE_VALUES; at < end; at += PAGE_VALUES)
      shared.list[at] = 0;
    shared.slices_touched.fetch_add(1, std::memory_order_release);
  }
  // Every slice is taken by a thread at work on it, so the wait is short.
  while (shared.slices_touched.load(std::memory_order_acquire) < slices) std::this_thread::yield();
}

// A piece after the one with the bad token: read (and hashed, where the content is) and checked
// as UTF-8.
bool check_piece(Shared& shared, Worker& worker, std::size_t piece) {
  PieceRead read;
  return read_piece(shared, worker, piece, read) && piece_is_utf8(worker.bytes.get(), read);
}

// Does the pass's work on piece k; false when the threads cannot take it.
bool take_piece(Shared& shared, Worker& worker, std::size_t piece) {
  switch (shared.pass) {
    case Pass::First:
      return piece > shared.bad_piece.load(std::memory_order_relaxed)
                 ? check_piece(shared, worker, piece)
                 : load_piece(shared, worker, piece);
    case Pass::Scatter:
      return shared.with_large[piece] == 0 || scatter_piece(shared, worker, piece);
    case Pass::Hash: {
      PieceRead read;
      PieceText text;
      if (!read_piece(shared, worker, piece, read) || !cut_piece(worker.bytes.get(), read, text))
        return false;
      keep_tail_hash(shared, piece, worker.bytes.get(), read, text.last);
      return true;
    }
  }
  return false;
}

void work(void* context, std::size_t member) {
  Shared& shared = *static_cast<Shared*>(context);
  Worker& worker = shared.workers[member];
  if (shared.pass == Pass::Scatter && shared.bands > 0) touch_list(shared);
  for (std::size_t piece; !shared.refused.load(std::memory_order_relaxed) &&
                          (piece = shared.next_piece.fetch_add(1)) < shared.pieces;)
    if (!take_piece(shared, worker, piece)) shared.refused.store(true);
  flush_counts(shared, worker);
  if (worker.block != NO_BLOCK)
    shared.block_fill[worker.block] = static_cast<std::uint32_t>(worker.in_block);
}

// The room the list of large values has on the first pass, without a pool: 1 MiB, or as many as
// the file can hold. As many kept in the pool are copied out, and more put into bands.
constexpr std::size_t FIRST_LIST_VALUES = std::size_t{1} << 18;

// The bands of the large values, from the count of each high half: consecutive high halves go to
// one band until it holds `per_band` values or more. Returns the end of each band in the list.
std::vector<std::size_t> plan_bands(Counts<std::uint64_t>& highs, std::uint16_t* band_of_high) {
  std::uint64_t total = 0;
  // Only read from here on: a page never written reads as zeros, as the system's zero page.
  for (std::size_t high = 0; high < COUNTED_VALUES; ++high) total += highs[high];
  const std::uint64_t per_band = std::max<std::uint64_t>(BAND_VALUES, total / MAX_BANDS + 1);
  std::vector<std::size_t> ends;
  std::uint64_t end = 0;
  std::uint64_t in_band = 0;
  for (std::size_t high = 0; high < COUNTED_VALUES; ++high) {
    band_of_high[high] = static_cast<std::uint16_t>(ends.size());
    end += highs[high];
    in_band += highs[high];
    if (in_band >= per_band) {
      ends.push_back(static_cast<std::size_t>(end));
      in_band = 0;
    }
  }
  if (in_band > 0) ends.push_back(static_cast<std::size_t>(end));
  return ends;
}

// How many values the pool keeps.
std::size_t pooled_count(const Shared& shared) {
  const std::uint32_t* fill = shared.block_fill;
  return std::accumulate(fill, fill + pooled_blocks(shared), std::size_t{0});
}

// The values the pool keeps, when they are few: copied into a list of their own, in the order of
// the blocks (so in file order, where one thread loaded them).
NumberList pooled_values(const Shared& shared) {
  const std::size_t blocks = pooled_blocks(shared);
  NumberList values(pooled_count(shared));
  auto* out = values.data();
  for (std::size_t block = 0; block < blocks; ++block)
    out = std::copy_n(shared.pool + block * POOL_BLOCK_VALUES, shared.block_fill[block], out);
  return values;
}

// Moves the values the pool keeps into its first slots, as many as it keeps: each worker's last
// block is part full, and the values of the blocks past them fill the gaps, from the last.
// Returns how many it keeps.
std::size_t compact_pool(const Shared& shared) {
  const std::size_t blocks = pooled_blocks(shared);
  const std::size_t count = pooled_count(shared);
  struct Span {
    std::size_t first;
    std::size_t last;
  };
  std::vector<Span> gaps;     // below `count`, in order
  std::vector<Span> sources;  // at `count` and above, the last first
  for (std::size_t block = 0; block < blocks; ++block) {
    const std::size_t first = block * POOL_BLOCK_VALUES;
    const std::size_t filled = first + shared.block_fill[block];
    const std::size_t end = first + POOL_BLOCK_VALUES;
    if (filled < end && filled < count) gaps.push_back({filled, std::min(end, count)});
    if (filled > count) sources.push_back({std::max(first, count), filled});
  }
  std::reverse(sources.begin(), sources.end());
  auto source = sources.begin();
  for (Span gap : gaps) {
    while (gap.first < gap.last) {
      const std::size_t n = std::min(gap.last - gap.first, source->last - source->first);
      source->last -= n;
      std::memcpy(shared.pool + gap.first, shared.pool + source->last, n * sizeof(std::uint32_t));
      gap.first += n;
      if (source->first == source->last) ++source;
    }
  }
  return count;
}

// Puts the large values into their bands, on the team's threads: those the pool keeps in place
// (bands_in_place.h), so that the pool becomes their list; or without a pool, once they were too
// many for the first pass's list, by reading the pieces that hold them again (Pass::Scatter) into
// a list as long as they are. False when they cannot.
bool put_into_bands(platform::ThreadTeam& team, Shared& shared, ParallelLoad& load,
                    NumberList& pool) {
  std::vector<std::uint16_t> band_of_high(COUNTED_VALUES);
  const std::vector<std::size_t> ends = plan_bands(*shared.highs, band_of_high.data());
  if (shared.pool != nullptr) {
    const std::size_t count = compact_pool(shared);
    if (!put_into_bands_in_place(team, shared.pool, count, band_of_high.data(), ends,
                                 shared.threads))
      return false;
    load.numbers = std::move(pool);
    load.numbers.resize(count);
    load.bands = ends;
    return true;
  }
  std::unique_ptr<BandCursor[]> cursors(new BandCursor[ends.size()]);
  for (std::size_t band = 1; band < ends.size(); ++band) cursors[band].next = ends[band - 1];
  for (Worker* worker = shared.workers; worker != shared.workers + shared.threads; ++worker)
    worker->band_slots.resize(ends.size());
  load.numbers = NumberList();  // the first pass's list, before the whole one
  load.numbers.resize(ends.empty() ? 0 : ends.back());

  shared.list = load.numbers.data();
  shared.band_of_high = band_of_high.data();
  shared.band_ends = ends.data();
  shared.cursors = cursors.get();
  shared.bands = ends.size();
  shared.next_piece = 0;
  shared.pass = Pass::Scatter;
  team.run(work, &shared, shared.threads);
  if (shared.refused) return false;
  for (std::size_t band = 0; band < ends.size(); ++band)
    if (cursors[band].next != ends[band]) return false;  // a band the values did not fill
  load.bands = ends;
  return true;
}

// The hash of the whole file as the threads loaded it (content_hash.h), from each piece's hash.
// REQUIRES: the pieces hashed on the first pass.
std::uint64_t loaded_content_hash(const Shared& shared) {
  std::uint64_t block_sum = 0;
  for (std::size_t piece = 0; piece < pieces_in(shared.size); ++piece)
    block_sum += shared.piece_hashes[piece];
  return content_hash(block_sum, shared.size);
}

// What the threads give for a file with a bad token: the token, and for the pieces up to its own,
// their hashes and counts of values. Where the first pass did not hash the content (which would
// cost files of plain numbers a few per cent), the threads read those pieces once more to hash
// them; the second read then checks them against these hashes, which the file must match up to
// the token. The file must end where it did, as a read at its end shows (the first read to find
// it); a file that grew is left to the caller, whose check of the stamp tells.
ParallelLoad before_bad_token(Shared& shared, BadToken bad, const std::uint32_t* piece_values,
                              bool hashed) {
  const std::size_t pieces = shared.bad_piece + 1;
  std::unique_ptr<std::uint64_t[], FreeMemory> hashes;
  if (!hashed) {
    try {
      hashes = zeroed<std::uint64_t>(pieces);
    } catch (const std::bad_alloc&) {
      return {};
    }
    shared.piece_hashes = hashes.get();
    shared.pass = Pass::Hash;
    shared.pieces = pieces;
    shared.next_piece = 0;
    platform::run_team(*shared.platform, std::min(shared.threads, pieces), work, &shared);
    if (shared.refused) return {};
  }
  char past_end = 0;
  const platform::Result<std::size_t> end =
      shared.platform->read_file_at(*shared.file, shared.size, &past_end, 1);
  if (!end.ok() || end.value() != 0) return {};

  ParallelLoad load;
  try {
    load.pieces.hashes.assign(shared.piece_hashes, shared.piece_hashes + pieces);
    load.pieces.tails.assign(shared.tail_hashes, shared.tail_hashes + pieces);
    load.pieces.values.assign(piece_values, piece_values + pieces);
  } catch (const std::bad_alloc&) {
    return {};
  }
  load.pieces.size = shared.size;
  load.pieces.threads = shared.threads;
  load.bad = std::move(bad);
  load.done = true;
  if (hashed) load.content_hash = loaded_content_hash(shared);
  return load;
}

// How many large values a text of `size` bytes can hold: each takes five digits and a byte of
// white space after it, but the last.
constexpr std::size_t most_large_values_in(std::size_t size) { return size / 6 + 1; }

// One load of the file by the threads: with the pool (`with_pool`) where there is room for it, or
// else the first pass's list and a second pass. Sets `short_of_memory` when memory ran out.
ParallelLoad load_once(platform::ThreadTeam& team, const platform::File& file, std::size_t threads,
                       bool hash_content, bool with_pool, bool& short_of_memory) {
  platform::Platform& platform = team.platform();
  short_of_memory = false;
  ParallelLoad load;
  Shared shared;
  shared.platform = &platform;
  shared.file = &file;
  shared.size = file.size_hint;
  shared.pieces = pieces_in(file.size_hint);
  // The threads' own memory first, then the pool or the list: without room for the threads' own,
  // or for any list, the caller loads the file alone.
  threads = std::max<std::size_t>(1, std::min({threads, shared.pieces, team.members()}));
  shared.threads = threads;
  std::vector<Worker> workers;
  std::unique_ptr<Counts<std::uint64_t>> small_counts;
  std::unique_ptr<Counts<std::uint64_t>> high_counts;
  std::unique_ptr<unsigned char[], FreeMemory> with_large;
  std::unique_ptr<std::uint64_t[], FreeMemory> piece_hashes;
  std::unique_ptr<std::uint32_t[], FreeMemory> piece_values;
  std::unique_ptr<std::uint64_t[], FreeMemory> tail_hashes;
  BadToken bad;
  try {
    workers.resize(threads);
    small_counts = std::make_unique<Counts<std::uint64_t>>();
    high_counts = std::make_unique<Counts<std::uint64_t>>();
    with_large = zeroed<unsigned char>(shared.pieces);
    piece_values = zeroed<std::uint32_t>(shared.pieces);
    tail_hashes = zeroed<std::uint64_t>(shared.pieces);
    if (hash_content) piece_hashes = zeroed<std::uint64_t>(shared.pieces);
    bad.bytes.reset(static_cast<char*>(std::malloc(PIECE_BUFFER_BYTES)));
    if (bad.bytes == nullptr) throw std::bad_alloc();
  } catch (const std::bad_alloc&) {
    return {};
  }
  Counts<std::uint64_t>& counts = *small_counts;
  for (Worker& worker : workers) worker.shared = &shared;
  shared.workers = workers.data();
  shared.counts = &counts;
  shared.highs = high_counts.get();
  shared.with_large = with_large.get();
  shared.piece_hashes = piece_hashes.get();
  shared.piece_values = piece_values.get();
  shared.tail_hashes = tail_hashes.get();
  shared.bad = &bad;
  // The pool takes address space, and only as many pages as its values fill.
  NumberList pool;
  std::unique_ptr<std::uint32_t[], FreeMemory> block_fill;
  // No file of 2^32 large values or more: a worker's counts of their high halves could wrap.
  const std::size_t most_large = most_large_values_in(shared.size);
  if (with_pool && most_large < (std::uint64_t{1} << 32)) {
    try {
      const std::size_t blocks = most_large / POOL_BLOCK_VALUES + 1 + threads;
      pool.resize(blocks * POOL_BLOCK_VALUES);
      // Large pages take a page fault for 2 MiB of values instead of 4 KiB. On one processor the
      // 10M values below 2^32 took 256 against 279 ms, interleaved. On 15, the threads' faults of
      // small pages waited for each other's lock of the page table they share (the blocks of a
      // 2 MiB page go to every thread): 27.9 against 37.6 ms.
      platform.prefer_large_pages(pool.data(), pool.size() * sizeof(std::uint32_t));
      block_fill = zeroed<std::uint32_t>(blocks);
      shared.pool = pool.data();
      shared.pool_blocks = blocks;
      shared.block_fill = block_fill.get();
    } catch (const std::bad_alloc&) {
      pool = NumberList();
    }
  }
  if (shared.pool == nullptr) {
    try {
      load.numbers.resize(std::min(most_numbers_in(shared.size), FIRST_LIST_VALUES));
      shared.list = load.numbers.data();
      shared.room = load.numbers.size();
    } catch (const std::bad_alloc&) {
      shared.list = nullptr;
    }
  }

  // The first pass on threads of its own, which end as they are done: most files need no more of
  // them. The team's threads, made for the bands, stay for the sort and the list.
  platform::run_team(platform, threads, work, &shared);
  if (shared.refused) return {};
  if (shared.bad_piece != NO_PIECE)
    return before_bad_token(shared, std::move(bad), piece_values.get(), hash_content);
  try {
    if (shared.pool != nullptr) {
      // As few as the first pass's list would hold: copied out, and sorted whole.
      if (pooled_count(shared) <= FIRST_LIST_VALUES)
        load.numbers = pooled_values(shared);
      else if (!put_into_bands(team, shared, load, pool))
        return {};
    } else if (!shared.scattering) {
      load.numbers.resize(shared.taken);
    } else if (!put_into_bands(team, shared, load, pool)) {
      return {};
    }
    // The counts are copied out while the threads' memory is still there. Only read: a page of
    // counts never written reads as zeros, as the system's zero page.
    load.counts.assign(counts.values.get(), counts.values.get() + COUNTED_VALUES);
  } catch (const std::bad_alloc&) {
    short_of_memory = true;
    return {};
  }
  // The threads' memory is the team's to give back once its threads have ended (or given back now,
  // without room to hand it over). The pool is the list of large values now, or given back before
  // any thread of the team was made, with their values copied out.
  struct ThreadsMemory {
    // cppcheck-suppress unusedStructMember ; held only to be given back with the team's end
    std::vector<Worker> workers;
    std::unique_ptr<Counts<std::uint64_t>> high_counts;
  };
  try {
    team.keep_until_end(
        std::make_shared<ThreadsMemory>(ThreadsMemory{std::move(workers), std::move(high_counts)}));
  } catch (const std::bad_alloc&) {
  }
  load.done = true;
  if (hash_content) load.content_hash = loaded_content_hash(shared);
  return load;
}

}  // namespace

ParallelLoad load_in_parallel(platform::ThreadTeam& team, const platform::File& file,
                              std::size_t threads, bool hash_content, LargeValues large) {
  bool short_of_memory = false;
  const bool with_pool = large == LargeValues::KeptInPool;
  ParallelLoad load = load_once(team, file, threads, hash_content, with_pool, short_of_memory);
  // Memory that ran out with the pool held is tried again without it, as if there had been no room
  // for the pool: more room never makes a load fail where less lets it through.
  if (short_of_memory && with_pool)
    load = load_once(team, file, threads, hash_content, false, short_of_memory);
  return load;
}

}  // namespace verdeel
