#include "numbers/load/number_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>

#include "base/overloaded.h"
#include "numbers/load/content_hash.h"
#include "numbers/load/large_pages.h"
#include "numbers/load/parallel_load.h"
#include "numbers/load/text_reader.h"
#include "numbers/scan/number_scan.h"

namespace verdeel {

namespace {

// A regular file at least this large whose values are all below COUNTED_VALUES is loaded as
// counts. A smaller one takes little memory as a list, and a list is quicker for a few numbers.
constexpr std::size_t COUNTING_FILE_BYTES = 1 << 20;

// The numbers as they are loaded: counted (the large values in `numbers`, in file order), or every
// number in `numbers`.
struct SoFar {
  bool counting = false;
  ValueCounts counts;
  std::uint64_t seen = 0;  // the numbers of the pieces so far, while counting
  NumberList numbers;
  NumberList piece;  // the values of one piece, while counting
};

void add_counted(platform::Platform& platform, SoFar& loaded) {
  loaded.seen += loaded.piece.size();
  std::uint64_t* counts = loaded.counts.data();
  for (std::uint32_t value : loaded.piece) {
    if (value < COUNTED_VALUES) [[likely]] {
      ++counts[value];
      continue;
    }
    // The list grows with the large values found, never to more than twice what they need.
    if (loaded.numbers.size() == loaded.numbers.capacity()) {
      loaded.numbers.reserve(std::max<std::size_t>(2 * loaded.numbers.capacity(), 1 << 10));
      advise_large_pages(platform, loaded.numbers);
    }
    loaded.numbers.push_back(value);
  }
  loaded.piece.clear();
}

// What was loaded is the file's content only if nothing wrote to the file meanwhile. A write that
// begins after the open moves the stamp, and a guarded file can be written by no other program.
// A file written just before it was opened, unguarded, may still have been under a write that
// began before the open and moves no stamp as it goes on: its content as loaded (`loaded_hash`)
// must hash the same once it has settled. Checked after the last read and before anything that
// shows the content is written.
bool unchanged(platform::Platform& platform, const platform::File& file,
               std::uint64_t loaded_hash) {
  if (!file.regular) return true;
  if (!file.writes.may_be_under_way()) return platform::stamp_holds(platform, file);
  platform.wait_until_settled(file);
  if (!platform::stamp_holds(platform, file)) return false;
  const platform::Result<std::uint64_t> now = hash_file(platform, file);
  return now.ok() && now.value() == loaded_hash;
}

LoadedNumbers loaded(ValueCounts counts, NumberList numbers, std::vector<std::size_t> bands = {}) {
  LoadedNumbers load{std::move(counts), std::move(numbers), 0, std::move(bands)};
  load.count = load.list.size();
  for (std::uint64_t count : load.counts) load.count += count;
  return load;
}

}  // namespace

LoadOutcome load_numbers(platform::ThreadTeam& team, const platform::File& file) {
  platform::Platform& platform = team.platform();
  // The content is hashed as it is loaded where the check after the last read needs it.
  const bool hash_loaded = file.regular && file.writes.may_be_under_way();

  // A large file of plain numbers is loaded in pieces, by a thread for each processor (at most one
  // for every BYTES_PER_THREAD); what the threads cannot take is loaded here from the start.
  if (file.regular && file.size_hint >= PARALLEL_FILE_BYTES) {
    const std::size_t threads =
        std::clamp<std::size_t>(file.size_hint / BYTES_PER_THREAD, 1, platform.usable_processors());
    ParallelLoad load = load_in_parallel(team, file, threads, hash_loaded);
    std::optional<LoadOutcome> outcome = std::visit(
        Overloaded{[](LeftToCaller&) -> std::optional<LoadOutcome> { return std::nullopt; },
                   [&](ParallelNumbers& numbers) -> std::optional<LoadOutcome> {
                     if (!unchanged(platform, file, numbers.content_hash)) return Changed{};
                     return loaded(std::move(numbers.counts), std::move(numbers.numbers),
                                   std::move(numbers.bands));
                   },
                   [&](ParallelBadToken& bad) -> std::optional<LoadOutcome> {
                     if (!unchanged(platform, file, bad.content_hash)) return Changed{};
                     return BadTokenFound{std::move(bad.token), std::move(bad.pieces)};
                   }},
        load);
    if (outcome) return std::move(*outcome);
  }

  SoFar so_far;
  so_far.counting = file.regular && file.size_hint >= COUNTING_FILE_BYTES;
  if (so_far.counting) {
    so_far.counts.assign(COUNTED_VALUES, 0);
  } else {
    so_far.numbers.reserve(most_numbers_in(file.size_hint));
    advise_large_pages(platform, so_far.numbers);
  }

  // The whole file is read even after a bad token or a malformed character, so that a failing
  // read is never missed and a malformed character anywhere makes the content count as empty.
  // A counted file keeps the hash of each piece, for the second read before a bad token.
  TextReader reader(platform, file);
  ContentHash content(so_far.counting);
  if (hash_loaded || so_far.counting) reader.hash = &content;
  BadToken bad;
  while (!reader.at_end) {
    std::string_view text = read_text(reader);
    if (reader.failed) return ReadFailed{reader.error};
    if (bad.failure != ParseFailure::None) {
      consume(reader, text.size());
      continue;
    }
    NumberScan scan =
        scan_numbers(text, text_complete(reader), so_far.counting ? so_far.piece : so_far.numbers);
    if (so_far.counting) add_counted(platform, so_far);
    if (scan.failure != ParseFailure::None) {
      bad.failure = scan.failure;
      bad.text = scan.bad_token;
      bad.offset = file_offset(reader, scan.bad_token);
      keep_bad_token(reader, bad, text.size());
    } else {
      consume(reader, scan.consumed);
    }
  }

  // What ends the loading: a failed read (at once), then a file written meanwhile, then text that
  // is not UTF-8 (the content counts as empty), then a token that is not a number.
  if (!unchanged(platform, file, content.total())) return Changed{};
  if (reader.malformed) return loaded({}, {});
  if (bad.failure == ParseFailure::None)
    return loaded(std::move(so_far.counts), std::move(so_far.numbers));
  if (!so_far.counting)
    return BadTokenFound{std::move(bad), ListedBefore{std::move(so_far.numbers)}};
  return BadTokenFound{std::move(bad),
                       CountedBefore{std::move(so_far.counts), std::move(so_far.numbers),
                                     so_far.seen, std::move(content).piece_hashes()}};
}

}  // namespace verdeel
