#include "numbers/load/first_pass.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

namespace verdeel {

namespace {

// Moves values[at] to values[large++] if it is large, taking back the count that counting it by
// its low 16 bits gave.
inline void take_large(ThreadCounts& counts, std::uint32_t* values, std::size_t at,
                       std::size_t& large) {
  if (values[at] < COUNTED_VALUES) return;
  --counts.small[values[at] & (COUNTED_VALUES - 1)];
  values[large++] = values[at];
}

}  // namespace

FirstPass::FirstPass(const PieceSource& source, std::size_t pieces, PieceWorkspace* workspaces,
                     FirstPassThread* threads, SharedCounts& counts)
    : source_(source),
      workspaces_(workspaces),
      threads_(threads),
      counts_(counts),
      piece_values_(zeroed<std::uint32_t>(pieces)),
      with_large_(zeroed<unsigned char>(pieces)) {
  bad_.bytes.reset(static_cast<char*>(std::malloc(PIECE_BUFFER_BYTES)));
  if (bad_.bytes == nullptr) throw std::bad_alloc();
}

bool FirstPass::take(std::size_t member, std::size_t piece) {
  return piece > bad_piece() ? check_piece(member, piece) : load_piece(member, piece);
}

void FirstPass::end(std::size_t member) {
  FirstPassThread& thread = threads_[member];
  flush_counts(counts_, thread.counts, member);
  if (pool_ != nullptr) pool_->close(thread.cursor);
}

// A piece after the one with the bad token: read (and hashed, where the content is) and checked
// as UTF-8.
bool FirstPass::check_piece(std::size_t member, std::size_t piece) {
  unsigned char* bytes = workspaces_[member].bytes.get();
  PieceRead read;
  return source_.read(piece, bytes, read, HashUse::Keep) && piece_is_utf8(bytes, read);
}

// Keeps the bad token that piece k's scan met, if no piece before it has one.
void FirstPass::note_bad_token(std::size_t piece, const ScannedPiece& scanned,
                               const unsigned char* bytes) {
  const std::lock_guard<std::mutex> hold(bad_lock_);
  if (piece >= bad_piece()) return;
  const std::string_view token = scanned.scan.bad_token;
  std::memcpy(bad_.bytes.get(), token.data(), token.size());
  bad_.text = std::string_view(bad_.bytes.get(), token.size());
  bad_.failure = scanned.scan.failure;
  bad_.offset = offset_in_file(scanned.read, bytes, token.data());
  bad_piece_.store(piece, std::memory_order_relaxed);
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
std::size_t FirstPass::split_piece(std::size_t member, std::uint32_t lowest) {
  ThreadCounts& counts = threads_[member].counts;
  std::uint32_t* values = workspaces_[member].values.data();
  const std::size_t size = workspaces_[member].values.size();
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
    ready_counts(counts_, counts, member, size, lowest, highest_small);
    for (std::size_t i = 0; i < size; ++i) {
      if (values[i] < COUNTED_VALUES)
        ++counts.small[values[i]];
      else
        values[large++] = values[i];
    }
    return large;
  }
  // Every value is counted by its low 16 bits, a large one's anywhere: every page of the counts
  // is used, and they are added up to the last. A pass for the highest of the small ones cost the
  // file of 1,000 large values among 10M small ones 1.2 ms of its 17.5 on one processor.
  ready_counts(counts_, counts, member, size, lowest, COUNTED_VALUES - 1);
  counts.small.ready(0, COUNTED_VALUES - 1);
  for (std::size_t i = 0; i < size; ++i) ++counts.small[values[i] & (COUNTED_VALUES - 1)];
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
    for (std::size_t k = i; k < i + 16; ++k) take_large(counts, values, k, large);
  }
  for (; i < size; ++i) take_large(counts, values, i, large);
  return large;
}

// Counts the high halves of the `large` values at the front of the thread's values, and keeps them
// in the pool, or without one in the first list while it has room for them. `lowest` and
// `highest` are the piece's: when the lowest is large, so is every value, and the range of their
// high halves needs no pass of its own. False when it cannot keep them.
bool FirstPass::take_large_values(std::size_t member, std::size_t piece, std::size_t large,
                                  std::uint32_t lowest, std::uint32_t highest) {
  FirstPassThread& thread = threads_[member];
  with_large_[piece] = 1;
  const std::uint32_t* values = workspaces_[member].values.data();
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
  ready_high_counts(thread.counts, lowest_high, highest_high);
  for (std::size_t i = 0; i < large; ++i) ++thread.counts.highs[values[i] >> 16];

  if (pool_ != nullptr) return pool_->keep(thread.cursor, values, large);
  if (scattering_.load(std::memory_order_relaxed)) return true;
  std::size_t at = taken_.load();
  do {
    if (at + large > room_) {
      scattering_.store(true);
      return true;
    }
  } while (!taken_.compare_exchange_weak(at, at + large));
  std::memcpy(list_ + at, values, large * sizeof(std::uint32_t));
  return true;
}

// Piece k up to the bad token: its small values counted, its large ones counted by their high
// halves and kept. A token that is not a number is kept only in text that is UTF-8 throughout:
// what is not is the caller's. False when the threads cannot take the piece.
bool FirstPass::load_piece(std::size_t member, std::size_t piece) {
  PieceWorkspace& workspace = workspaces_[member];
  ScannedPiece scanned;
  if (!source_.scan(piece, workspace, HashUse::Keep, scanned)) return false;
  const unsigned char* bytes = workspace.bytes.get();
  source_.keep_tail_hash(piece, bytes, scanned.read, scanned.text);
  const NumberList& values = workspace.values;
  piece_values_[piece] = static_cast<std::uint32_t>(values.size());
  if (scanned.scan.failure != ParseFailure::None) {
    // The piece that owns a token checks it: the token may go on past the piece.
    if (!piece_is_utf8(bytes, scanned.read, scanned.text.last)) return false;
    note_bad_token(piece, scanned, bytes);
    return true;
  }
  // Once a token that is not a number has been found, the values go no further.
  if (values.empty() || bad_piece() != NO_PIECE) return true;

  // The range of the piece's values, in one pass the compiler does in vectors.
  std::uint32_t lowest = ~std::uint32_t{0};
  std::uint32_t highest = 0;
  for (std::uint32_t value : values) {
    lowest = std::min(lowest, value);
    highest = std::max(highest, value);
  }
  ThreadCounts& counts = threads_[member].counts;
  if (highest < COUNTED_VALUES) {
    ready_counts(counts_, counts, member, values.size(), lowest, highest);
    for (std::uint32_t value : values) ++counts.small[value];
    return true;
  }
  // Large values among them: the small ones are counted, the large ones moved to the front of
  // the piece's values and from there to the pool or the list.
  if (pool_ == nullptr && list_ == nullptr) return false;
  std::size_t large = values.size();  // when none is small
  if (lowest < COUNTED_VALUES)
    large = split_piece(member, lowest);
  else
    ready_to_count(counts_, counts, member, large);
  return take_large_values(member, piece, large, lowest, highest);
}

}  // namespace verdeel
