// Loading the numbers file: reading it in pieces and turning its text into numbers, and reading it
// again for the numbers before a bad token. Only computes, and returns what happened.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "numbers/bad_token.h"
#include "numbers/load/parallel_load.h"
#include "numbers/numbers.h"
#include "numbers/scan/number_text.h"
#include "platform/platform.h"
#include "platform/thread_team.h"

namespace verdeel {

// What the second read before a bad token needs to know of the first: the numbers before the token
// as they were loaded. Only the loader looks inside.
class NumbersBefore {
 private:
  friend struct NumbersBeforeAccess;  // the loader's, in number_file.cpp
  friend class PiecesAgain;           // the second read in pieces, in pieces_again.cpp
  // Found by the threads (`pieces` not empty), or else `count` numbers: counted (`counts` not
  // empty: the large values in `list` in file order, and the hash of each block of the file as it
  // was loaded), or every one in `list`.
  PiecesBefore pieces;
  ValueCounts counts;
  std::uint64_t count = 0;
  std::vector<std::uint64_t> blocks;
  NumberList list;
};

// How loading ended. A read of the file failed, with `error`:
struct ReadFailed {
  platform::OsError error;
};
// The file was written while it was read (or its stamp could not be taken again), so what was
// loaded may not be its content:
struct Changed {};
// A token is not a number: the token, and the numbers before it for list_numbers_before.
struct BadTokenFound {
  BadToken token;
  NumbersBefore before;
};
// Or every number was loaded: LoadedNumbers (none when the text is not UTF-8).
using LoadOutcome = std::variant<LoadedNumbers, ReadFailed, Changed, BadTokenFound>;

// Reads the whole of `file` and turns its text into numbers, a large regular file with the team's
// threads; a large regular file of values below COUNTED_VALUES is kept as counts. The text is read
// and parsed in pieces and never held whole. It ends at the first failed read; otherwise the whole
// file is read, and then a file written meanwhile comes first, then text that is not UTF-8 (which
// counts as empty), then a bad token.
LoadOutcome load_numbers(platform::ThreadTeam& team, const platform::File& file);

// Takes numbers a piece at a time.
class NumberSink {
 public:
  virtual void take(std::span<const std::uint32_t> values) = 0;

 protected:
  ~NumberSink() = default;
};

// The file was read again up to the bad token, and the sink given every number before it; the
// token comes back.
struct ReadAgain {
  BadToken token;
};
using ReadAgainOutcome = std::variant<ReadAgain, ReadFailed, Changed>;

// Gives `sink` the numbers before the bad token that `found` holds, in file order, reading the file
// again for those that were counted, a block at a time. What it reads must be what was loaded (each
// block hashing as it did, up to the end of the bad token, the same counts, the same stamp), or
// it ends as Changed; a block's numbers go to the sink only once the block has been checked, so
// nothing of a changed block reaches it. Where the threads found the token, it reads the pieces
// they loaded again, one after another (PiecesAgain, which the team's threads can share out
// instead). It uses up what it is given, so it runs once a load.
// REQUIRES: `file` is the file load_numbers loaded `found` from, still open.
ReadAgainOutcome list_numbers_before(platform::Platform& platform, const platform::File& file,
                                     BadTokenFound found, NumberSink& sink);

// The loaded numbers in ascending order; a list loaded in bands is sorted a band at a time, on the
// team's threads.
SortedNumbers sort_loaded(platform::ThreadTeam& team, LoadedNumbers loaded);

}  // namespace verdeel
