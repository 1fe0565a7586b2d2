#include "numbers/parallel_load.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <numeric>
#include <string_view>
#include <thread>
#include <vector>

#include "base/text_forms.h"
#include "base/utf8.h"
#include "numbers/block_scan.h"
#include "numbers/content_hash.h"
#include "numbers/large_pages.h"
#include "numbers/number_scan.h"

namespace verdeel {

namespace {

// How far a piece is read past its end, for the token that starts in it and goes on: a value of
// 32 bits has at most 10 digits, and leading zeros beyond this leave the piece to the caller.
constexpr std::size_t PIECE_TAIL_BYTES = 32;

// How far a piece is read before its start: the character before it, which tells whether a token
// starts at its first byte, is a white space character of at most three bytes, or is none.
constexpr std::size_t PIECE_LEAD_BYTES = 3;

// A worker's buffer for one piece: its lead, the piece, and its tail.
constexpr std::size_t PIECE_BUFFER_BYTES =
    PIECE_LEAD_BYTES + PARALLEL_PIECE_BYTES + PIECE_TAIL_BYTES;

// A thread's own counts, four bytes a value, added to the shared counts before they could wrap.
constexpr std::uint64_t FLUSH_AFTER = std::uint64_t{1} << 31;

// Zeroed memory for the counts from the system, which touches a page only when it is used.
struct FreeMemory {
  void operator()(void* memory) const { std::free(memory); }
};
template <class T>
std::unique_ptr<T[], FreeMemory> zeroed(std::size_t count) {
  void* memory = std::calloc(count, sizeof(T));
  if (memory == nullptr) throw std::bad_alloc();
  return std::unique_ptr<T[], FreeMemory>(static_cast<T*>(memory));
}

struct Shared {
  platform::Platform* platform = nullptr;
  const platform::File* file = nullptr;
  std::uint64_t size = 0;
  std::size_t pieces = 0;
  std::atomic<std::size_t> next_piece{0};
  std::atomic<bool> refused{false};   // a piece holds what the threads leave to the caller
  std::atomic<std::size_t> taken{0};  // the slots of `list` taken
  // The threads start work once all of them are made: making a thread maps its stack, which
  // waits for every page fault of the threads already at work, and takes milliseconds then.
  std::atomic<bool> all_made{false};
  // Room for `room` large values, made by the caller, or null when there was no room for any: then
  // a large value leaves the file to the caller. A piece whose large values do not fit sets
  // `full`: the threads end, and the caller grows the list and starts them again.
  std::uint32_t* list = nullptr;
  std::size_t room = 0;
  std::atomic<bool> full{false};
  bool hash_content = false;
  std::atomic<std::uint64_t> block_sum{0};  // the pieces' hashes (content_hash.h)
  std::mutex counts_lock;
  std::uint64_t* counts = nullptr;  // COUNTED_VALUES entries
};

// What a thread works in, all of it made before the threads start, so that a thread allocates
// nothing: memory that a thread allocates makes the system change the process's memory map while
// the other threads fault pages in, so that they wait for each other, and the allocator keeps
// an arena of address space for each thread that allocated, after it has ended.
struct Worker {
  Shared* shared = nullptr;
  std::unique_ptr<unsigned char[]> bytes{new unsigned char[PIECE_BUFFER_BYTES]};
  NumberList values;
  std::unique_ptr<std::uint32_t[], FreeMemory> counts = zeroed<std::uint32_t>(COUNTED_VALUES);
  std::uint64_t since_flush = 0;
  std::uint32_t lowest = COUNTED_VALUES;  // the range of the values counted since the last flush
  std::uint32_t highest = 0;
  std::size_t pending = 0;  // the large values of a piece that found the list full, at the front
  platform::Thread thread;

  Worker() { values.reserve(scan_room(PIECE_BUFFER_BYTES)); }
};

void flush_counts(Shared& shared, Worker& worker) {
  if (worker.since_flush == 0) return;
  const std::lock_guard<std::mutex> hold(shared.counts_lock);
  // Only the counts that are not zero are written: pages of counts never used stay untouched.
  for (std::size_t value = worker.lowest; value <= worker.highest; ++value) {
    if (worker.counts[value] == 0) continue;
    shared.counts[value] += worker.counts[value];
    worker.counts[value] = 0;
  }
  worker.since_flush = 0;
  worker.lowest = COUNTED_VALUES;
  worker.highest = 0;
}

// Readies the worker's counts to take `count` more values in [lowest, highest]: flushed first if
// they could wrap, then the range widened, so that a flush never drops a range still to be counted.
void ready_counts(Shared& shared, Worker& worker, std::size_t count, std::uint32_t lowest,
                  std::uint32_t highest) {
  if (worker.since_flush + count >= FLUSH_AFTER) flush_counts(shared, worker);
  worker.since_flush += count;
  worker.lowest = std::min(worker.lowest, lowest);
  worker.highest = std::max(worker.highest, highest);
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
  // The highest of the small ones, in a pass the compiler does in vectors: a large value is
  // masked to zero (a plain `value < COUNTED_VALUES ? value : 0` is not done in vectors).
  static_assert(COUNTED_VALUES == 1 << 16);
  std::uint32_t highest_small = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint32_t keep = 0U - static_cast<std::uint32_t>((values[i] >> 16) == 0);
    highest_small = std::max(highest_small, values[i] & keep);
  }
  ready_counts(shared, worker, size, lowest, highest_small);

  // Whether most are small, by the first few.
  const std::size_t sample = std::min<std::size_t>(size, 64);
  std::size_t small = 0;
  for (std::size_t i = 0; i < sample; ++i) small += values[i] < COUNTED_VALUES ? 1 : 0;
  std::size_t large = 0;
  if (small < sample / 2) {
    for (std::size_t i = 0; i < size; ++i) {
      if (values[i] < COUNTED_VALUES)
        ++worker.counts[values[i]];
      else
        values[large++] = values[i];
    }
    return large;
  }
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

// The text of a piece that a thread parses, [first, last) of its buffer: the tokens that start in
// the piece, whole; cut_piece finds it.
struct PieceText {
  std::size_t first = 0;
  std::size_t last = 0;
};

// The first character boundary at or after `at` in `bytes`: past the character that starts up to
// three bytes before and goes on beyond `at`, if one does.
std::size_t next_boundary(const unsigned char* bytes, std::size_t at) {
  for (std::size_t back = 1; back <= 3 && back <= at; ++back) {
    const unsigned char byte = bytes[at - back];
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: its lead is further back
    const std::size_t length = sequence_length(byte);
    return length > back ? at - back + length : at;
  }
  return at;
}

// True when the character that ends at the boundary `at` is white space; at the start of what was
// read, `at_file_start` says (the start of the file counts as white space).
bool white_space_before(std::string_view read, std::size_t at, bool at_file_start) {
  if (at == 0) return at_file_start;
  for (std::size_t back = 1; back <= 3 && back <= at; ++back) {
    if ((static_cast<unsigned char>(read[at - back]) & 0xC0) == 0x80) continue;
    return white_space_at(read, at - back) == back;
  }
  return false;  // a longer character, which is no white space
}

// The piece's text, by the full rules: cut at character boundaries, so a character cut by the edge
// between two pieces is taken by the piece it starts in, and the character before the piece's
// start tells whether its first bytes go on a token of the piece before. An ASCII byte is a
// character of its own, so text of ASCII only is cut byte by byte. Text that is not UTF-8 needs no
// check of its own: a byte that starts no well-formed character is no white space, so it lies in a
// token that is not a number, and the scan of the piece that owns that token refuses it. False
// when the threads cannot take the piece (a token goes on past what was read, or the file ends in
// the middle of a character).
// Example: the pieces meet inside "7\xc2\xa05" (7, U+00A0, 5), after the 0xC2. The first piece's
// last token "7" ends where U+00A0 starts; the second piece starts past the 0xA0 that ends it,
// and after that white space its first token "5" starts.
// `first` and `last` come as the piece's own start and end. Only the few bytes of the tokens at
// its edges are looked at.
bool cut_piece(const unsigned char* bytes, std::size_t got, bool at_file_start, bool file_goes_on,
               PieceText& text) {
  const std::string_view read(reinterpret_cast<const char*>(bytes), got);
  text.first = next_boundary(bytes, text.first);
  if (!white_space_before(read, text.first, at_file_start && text.first == 0))
    while (text.first < got && white_space_at(read, text.first) == 0)
      text.first += decode_utf8(read, text.first).length;  // the last piece's
  text.last = next_boundary(bytes, text.last);
  if (text.last > got) return false;  // a character cut off by the end of the file
  while (text.last < got && !white_space_before(read, text.last, false))
    text.last += decode_utf8(read, text.last).length;  // to the end of the token it ends with
  return !(text.last >= got && file_goes_on && !white_space_before(read, got, false));
}

// Piece k owns the tokens that start in [k * PARALLEL_PIECE_BYTES, (k + 1) * PARALLEL_PIECE_BYTES).
// It is read from PIECE_LEAD_BYTES before, which tell whether its first bytes end a token of the
// piece before, to PIECE_TAIL_BYTES bytes past its end, where the token it ends with goes on.
// False when the threads cannot take it.
bool load_piece(Shared& shared, Worker& worker, std::size_t piece) {
  const std::uint64_t start = std::uint64_t{piece} * PARALLEL_PIECE_BYTES;
  const std::uint64_t end = std::min<std::uint64_t>(start + PARALLEL_PIECE_BYTES, shared.size);
  const std::uint64_t from = start - std::min<std::uint64_t>(start, PIECE_LEAD_BYTES);
  const auto wanted =
      static_cast<std::size_t>(std::min<std::uint64_t>(end + PIECE_TAIL_BYTES, shared.size) - from);
  const platform::Result<std::size_t> read = platform::read_file_range(
      *shared.platform, *shared.file, from, reinterpret_cast<char*>(worker.bytes.get()), wanted);
  // A file that failed to read or is shorter than it was is the caller's to report.
  if (!read.ok()) return false;
  const std::size_t got = read.value();
  if (got < wanted) return false;

  const unsigned char* bytes = worker.bytes.get();
  if (shared.hash_content) {
    static_assert(PARALLEL_PIECE_BYTES == CONTENT_BLOCK_BYTES);
    shared.block_sum.fetch_add(hash_block(piece, bytes + (start - from), end - start));
  }
  PieceText text_range{static_cast<std::size_t>(start - from),
                       static_cast<std::size_t>(end - from)};
  const bool file_goes_on = from + got < shared.size;
  if (!cut_piece(bytes, got, start == 0, file_goes_on, text_range)) return false;
  const auto [first, last] = text_range;
  if (first >= last) return true;

  worker.values.clear();
  const std::string_view text(reinterpret_cast<const char*>(bytes) + first, last - first);
  if (scan_numbers(text, true, worker.values).failure != ParseFailure::None) return false;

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
  if (shared.list == nullptr) return false;
  const std::size_t large = lowest < COUNTED_VALUES ? split_piece(shared, worker, lowest)
                                                    : worker.values.size();  // none is small
  std::size_t at = shared.taken.load();
  do {
    if (at + large > shared.room) {
      worker.pending = large;
      shared.full.store(true);
      return true;
    }
  } while (!shared.taken.compare_exchange_weak(at, at + large));
  std::memcpy(shared.list + at, worker.values.data(), large * sizeof(std::uint32_t));
  return true;
}

void work(void* context) {
  Worker& worker = *static_cast<Worker*>(context);
  Shared& shared = *worker.shared;
  while (!shared.all_made.load(std::memory_order_acquire)) std::this_thread::yield();
  for (std::size_t piece; !shared.refused.load(std::memory_order_relaxed) &&
                          !shared.full.load(std::memory_order_relaxed) &&
                          (piece = shared.next_piece.fetch_add(1)) < shared.pieces;) {
    if (!load_piece(shared, worker, piece)) shared.refused.store(true);
  }
  flush_counts(shared, worker);
}

// Enough for the scan of a piece, which keeps its state in a few registers and small arrays.
constexpr std::size_t THREAD_STACK_BYTES = std::size_t{1} << 20;

// Runs the threads over the pieces not yet taken, until there are none or the list of large
// values is full. One thread is this one.
void run_threads(platform::Platform& platform, Shared& shared, std::vector<Worker>& workers) {
  shared.all_made.store(false);
  std::size_t running = 0;
  for (; running < workers.size() && workers.size() > 1; ++running)
    if (!platform.start_thread(workers[running].thread, work, &workers[running],
                               THREAD_STACK_BYTES))
      break;  // fewer threads than asked for: those there are do the work
  shared.all_made.store(true, std::memory_order_release);
  if (running == 0) work(&workers[0]);
  for (std::size_t t = 0; t < running; ++t) platform.join_thread(workers[t].thread);
}

// The room the list of large values starts with: 1 MiB, or as many as the file can hold.
constexpr std::size_t FIRST_LIST_VALUES = std::size_t{1} << 18;

}  // namespace

ParallelLoad load_in_parallel(platform::Platform& platform, const platform::File& file,
                              std::size_t threads, bool hash_content) {
  ParallelLoad load;
  Shared shared;
  shared.platform = &platform;
  shared.file = &file;
  shared.size = file.size_hint;
  shared.pieces = (file.size_hint + PARALLEL_PIECE_BYTES - 1) / PARALLEL_PIECE_BYTES;
  shared.hash_content = hash_content;
  // The threads' own memory first, then the list: without room for either, the caller loads the
  // file alone. The list never needs more than the most numbers the file can hold.
  threads = std::max<std::size_t>(1, std::min(threads, shared.pieces));
  const std::size_t most_values = most_numbers_in(shared.size);
  std::vector<Worker> workers;
  std::unique_ptr<std::uint64_t[], FreeMemory> counts;
  try {
    workers.resize(threads);
    counts = zeroed<std::uint64_t>(COUNTED_VALUES);
  } catch (const std::bad_alloc&) {
    return {};
  }
  for (Worker& worker : workers) worker.shared = &shared;
  shared.counts = counts.get();
  try {
    load.numbers.resize(std::min(most_values, FIRST_LIST_VALUES));
    shared.list = load.numbers.data();
    shared.room = load.numbers.size();
  } catch (const std::bad_alloc&) {
    shared.list = nullptr;
  }

  // Rounds of the threads, the list grown between them: to twice its room, or what the pieces
  // that found it full need. So the room is never more than twice what the large values need,
  // or FIRST_LIST_VALUES.
  for (;;) {
    run_threads(platform, shared, workers);
    if (shared.refused) return {};
    if (!shared.full) break;
    const std::size_t needed =
        std::accumulate(workers.begin(), workers.end(), shared.taken.load(),
                        [](std::size_t sum, const Worker& worker) { return sum + worker.pending; });
    try {
      load.numbers.resize(std::min(most_values, std::max(2 * shared.room, needed)));
    } catch (const std::bad_alloc&) {
      return {};
    }
    advise_large_pages(platform, load.numbers);
    shared.list = load.numbers.data();
    shared.room = load.numbers.size();
    for (Worker& worker : workers) {
      std::memcpy(shared.list + shared.taken, worker.values.data(),
                  worker.pending * sizeof(std::uint32_t));
      shared.taken += worker.pending;
      worker.pending = 0;
    }
    shared.full = false;
  }

  load.done = true;
  load.numbers.resize(shared.taken);
  load.counts.assign(counts.get(), counts.get() + COUNTED_VALUES);
  load.content_hash = content_hash(shared.block_sum, shared.size);
  return load;
}

}  // namespace verdeel
