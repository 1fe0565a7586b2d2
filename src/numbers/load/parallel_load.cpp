// The loading threads' load, top to bottom: the memory they work in, the first pass, and then
// what the first pass found decides what follows: the large values put into their bands (in the
// pool, or by the scatter pass), or, before a bad token, the hash pass where the content was not
// hashed. Each pass is a file of its own (first_pass.h, scatter_pass.h, hash_pass.h), run by the
// piece loop (piece_loop.h).
#include "numbers/load/parallel_load.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "base/zeroed.h"
#include "numbers/load/content_hash.h"
#include "numbers/load/first_pass.h"
#include "numbers/load/hash_pass.h"
#include "numbers/load/large_pool.h"
#include "numbers/load/piece_loop.h"
#include "numbers/load/piece_source.h"
#include "numbers/load/scatter_pass.h"
#include "numbers/load/value_counts.h"
#include "numbers/sort/band_plan.h"
#include "numbers/sort/bands_in_place.h"

namespace verdeel {

namespace {

// The room the list of large values has on the first pass, without a pool: 1 MiB, or as many as
// the file can hold. As many kept in the pool are copied out, and more put into bands.
constexpr std::size_t FIRST_LIST_VALUES = std::size_t{1} << 18;

// How many large values a text of `size` bytes can hold: each takes five digits and a byte of
// white space after it, but the last.
constexpr std::size_t most_large_values_in(std::size_t size) { return size / 6 + 1; }

// What the threads work in, made before they start (PieceWorkspace says why), and given back once
// the team's threads have ended, or at once where the load leaves the file to the caller.
struct ThreadsMemory {
  std::vector<PieceWorkspace> workspaces;
  std::vector<FirstPassThread> first_pass;
  SharedCounts counts;
};

// The hash of the whole file as the threads loaded it (content_hash.h), from each piece's hash.
// REQUIRES: every piece hashed.
std::uint64_t loaded_content_hash(const PieceSource& source) {
  std::uint64_t piece_sum = 0;
  for (std::size_t piece = 0; piece < pieces_in(source.size); ++piece)
    piece_sum += source.piece_hashes[piece];
  return content_hash(piece_sum, source.size);
}

// The pool's values put into their bands in place (bands_in_place.h), on the team's threads, so
// that the pool becomes their list. False when they cannot be.
bool bands_in_pool(platform::ThreadTeam& team, LargePool& pool, const ThreadsMemory& memory,
                   ParallelNumbers& numbers) {
  const BandPlan plan = plan_bands(memory.counts.highs.values.get());
  const std::size_t count = pool.count();
  NumberList list = std::move(pool).compact();
  if (!put_into_bands_in_place(team, list.data(), count, plan.band_of_high.data(), plan.ends,
                               memory.workspaces.size()))
    return false;
  list.resize(count);
  numbers.numbers = std::move(list);
  numbers.bands = plan.ends;
  return true;
}

// Without a pool, once the large values were too many for the first list: the pieces that hold
// them read again (the scatter pass) on the team's threads, into a list as long as they are.
// False when they cannot be.
bool scatter_into_bands(platform::ThreadTeam& team, const PieceSource& source,
                        const FirstPass& first, ThreadsMemory& memory, NumberList& first_list,
                        ParallelNumbers& numbers) {
  const BandPlan plan = plan_bands(memory.counts.highs.values.get());
  first_list = NumberList();  // given back before the whole list is made
  NumberList list(plan.ends.empty() ? 0 : plan.ends.back());
  const std::size_t threads = memory.workspaces.size();
  ScatterPass scatter(source, first.with_large(), plan, list.data(), memory.workspaces.data(),
                      threads);
  if (!run_pass_on_team(team, scatter, pieces_in(source.size), threads) || !scatter.bands_filled())
    return false;
  numbers.numbers = std::move(list);
  numbers.bands = plan.ends;
  return true;
}

// What the threads give for a file with a bad token: the token, and for the pieces up to its own,
// their hashes and counts of values. Where the first pass did not hash the content, the hash
// pass reads those pieces once more to hash them; the second read then checks them against these
// hashes, which the file must match up to the token. The file must end where it did, as a read at
// its end shows (the first read to find it); a file that grew is left to the caller, whose check
// of the stamp tells.
ParallelLoad before_bad_token(PieceSource& source, FirstPass& first, ThreadsMemory& memory,
                              bool hashed) {
  const std::size_t pieces = first.bad_piece() + 1;
  const std::size_t threads = memory.workspaces.size();
  ZeroedArray<std::uint64_t> hashes;
  if (!hashed) {
    try {
      hashes = zeroed<std::uint64_t>(pieces);
    } catch (const std::bad_alloc&) {
      return LeftToCaller{};
    }
    source.piece_hashes = hashes.get();
    HashPass pass(source, memory.workspaces.data());
    if (!run_pass_alone(*source.platform, pass, pieces, std::min(threads, pieces)))
      return LeftToCaller{};
  }
  char past_end = 0;
  const platform::Result<std::size_t> end =
      source.platform->read_file_at(*source.file, source.size, &past_end, 1);
  if (!end.ok() || end.value() != 0) return LeftToCaller{};

  ParallelBadToken bad;
  try {
    bad.pieces.hashes.assign(source.piece_hashes, source.piece_hashes + pieces);
    bad.pieces.tails.assign(source.tail_hashes, source.tail_hashes + pieces);
    bad.pieces.values.assign(first.piece_values(), first.piece_values() + pieces);
  } catch (const std::bad_alloc&) {
    return LeftToCaller{};
  }
  bad.pieces.size = source.size;
  bad.pieces.threads = threads;
  bad.token = first.take_bad_token();
  if (hashed) bad.content_hash = loaded_content_hash(source);
  return bad;
}

// Where the first pass keeps the large values: in the pool where `with_pool` asks and there is
// room for it, or else in the first list; with room for neither, nowhere.
void make_room_for_large_values(platform::Platform& platform, std::uint64_t size,
                                std::size_t threads, bool with_pool, FirstPass& first,
                                std::optional<LargePool>& pool, NumberList& first_list) {
  // No file of 2^32 large values or more: a thread's counts of their high halves could wrap.
  const std::size_t most_large = most_large_values_in(size);
  if (with_pool && most_large < (std::uint64_t{1} << 32)) {
    try {
      pool.emplace(platform, most_large, threads);
      first.keep_large_in(*pool);
      return;
    } catch (const std::bad_alloc&) {
      pool.reset();
    }
  }
  try {
    first_list.resize(std::min(most_numbers_in(size), FIRST_LIST_VALUES));
    first.keep_large_in(first_list.data(), first_list.size());
  } catch (const std::bad_alloc&) {
  }
}

// One load of the file by the threads: with the pool (`with_pool`) where there is room for it, or
// else the first list and, for more large values than it holds, the scatter pass. Sets
// `short_of_memory` when memory ran out after the first pass.
ParallelLoad load_once(platform::ThreadTeam& team, const platform::File& file, std::size_t threads,
                       bool hash_content, bool with_pool, bool& short_of_memory) {
  platform::Platform& platform = team.platform();
  short_of_memory = false;
  PieceSource source{&platform, &file, file.size_hint};
  const std::size_t pieces = pieces_in(source.size);
  threads = std::max<std::size_t>(1, std::min({threads, pieces, team.members()}));

  // The threads' own memory first, then the pool or the list: without room for the threads' own,
  // or for any list, the caller loads the file alone.
  std::shared_ptr<ThreadsMemory> memory;
  ZeroedArray<std::uint64_t> piece_hashes;
  ZeroedArray<std::uint64_t> tail_hashes;
  std::optional<FirstPass> first;
  try {
    memory = std::make_shared<ThreadsMemory>();
    memory->workspaces.resize(threads);
    memory->first_pass.resize(threads);
    tail_hashes = zeroed<std::uint64_t>(pieces);
    if (hash_content) piece_hashes = zeroed<std::uint64_t>(pieces);
    first.emplace(source, pieces, memory->workspaces.data(), memory->first_pass.data(),
                  memory->counts);
  } catch (const std::bad_alloc&) {
    return LeftToCaller{};
  }
  source.piece_hashes = piece_hashes.get();
  source.tail_hashes = tail_hashes.get();
  std::optional<LargePool> pool;
  NumberList first_list;
  make_room_for_large_values(platform, source.size, threads, with_pool, *first, pool, first_list);

  // The first pass on threads of its own, which end as they are done: most files need no more of
  // them. The team's threads, made for the bands, stay for the sort and the list.
  if (!run_pass_alone(platform, *first, pieces, threads)) return LeftToCaller{};
  if (first->bad_piece() != FirstPass::NO_PIECE)
    return before_bad_token(source, *first, *memory, hash_content);
  ParallelNumbers numbers;
  try {
    if (pool) {
      // As few as the first list would hold: copied out, and sorted whole.
      if (pool->count() <= FIRST_LIST_VALUES)
        numbers.numbers = pool->copy();
      else if (!bands_in_pool(team, *pool, *memory, numbers))
        return LeftToCaller{};
    } else if (!first->scattering()) {
      first_list.resize(first->listed());
      numbers.numbers = std::move(first_list);
    } else if (!scatter_into_bands(team, source, *first, *memory, first_list, numbers)) {
      return LeftToCaller{};
    }
    // Only read: a page of counts never written reads as zeros, as the system's zero page.
    const std::uint64_t* counts = memory->counts.small.values.get();
    numbers.counts.assign(counts, counts + COUNTED_VALUES);
  } catch (const std::bad_alloc&) {
    short_of_memory = true;
    return LeftToCaller{};
  }
  // The threads' memory is the team's to give back once its threads have ended; the counts of the
  // small values, copied out, now. The pool is the list of large values now, or given back before
  // any thread of the team was made, with their values copied out.
  memory->counts.small.values.reset();
  team.keep_until_end(std::move(memory));
  if (hash_content) numbers.content_hash = loaded_content_hash(source);
  return numbers;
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
