// Loading the numbers file: reading it in parts (a large regular file in pieces, on the team's
// threads) and turning its text into numbers. Only computes, and returns what happened.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "numbers/bad_token.h"
#include "numbers/load/parallel_load.h"
#include "numbers/numbers.h"
#include "platform/platform.h"
#include "platform/thread_team.h"

namespace verdeel {

// How loading ended. A read of the file failed, with `error`:
struct ReadFailed {
  platform::OsError error;
};
// The file was written while it was read (or its stamp could not be taken again), so what was
// loaded may not be its content:
struct Changed {};

// What the second read before a bad token needs of the first, the numbers before the token as
// they were loaded, in one of three forms. Found by the threads: PiecesBefore (parallel_load.h).
// Found by one thread and counted: the count of each small value, the large values in file order,
// how many numbers there are, and the hash of each piece of the file (content_hash.h):
struct CountedBefore {
  ValueCounts counts;
  NumberList large;
  std::uint64_t count = 0;
  std::vector<std::uint64_t> piece_hashes;
};
// Found by one thread and listed: every number, in file order.
struct ListedBefore {
  NumberList numbers;
};
using NumbersBefore = std::variant<PiecesBefore, CountedBefore, ListedBefore>;

// A token is not a number: the token, and the numbers before it for the second read
// (read_numbers_before, numbers_again.h).
struct BadTokenFound {
  BadToken token;
  NumbersBefore before;
};
// Or every number was loaded: LoadedNumbers (none when the text is not UTF-8).
using LoadOutcome = std::variant<LoadedNumbers, ReadFailed, Changed, BadTokenFound>;

// Reads the whole of `file` and turns its text into numbers, a large regular file with the team's
// threads; a large regular file of values below COUNTED_VALUES is kept as counts. The text is read
// and parsed in parts and never held whole. It ends at the first failed read; otherwise the whole
// file is read, and then a file written meanwhile comes first, then text that is not UTF-8 (which
// counts as empty), then a bad token.
LoadOutcome load_numbers(platform::ThreadTeam& team, const platform::File& file);

}  // namespace verdeel
