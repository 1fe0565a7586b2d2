// Loading the numbers file: reading it in pieces and turning its text into numbers, and reading it
// again for the numbers before a bad token. Only computes, and returns what happened.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "numbers/number_text.h"
#include "numbers/numbers.h"
#include "platform/platform.h"

// Memory from malloc, which realloc grows: a large block grows by moving its pages, without a
// copy, so that a token that makes the reads grow with it is never held twice.
struct FreeBytes {
  void operator()(char* bytes) const { std::free(bytes); }
};
using Bytes = std::unique_ptr<char, FreeBytes>;

// The first token that is not a number.
struct BadToken {
  ParseFailure failure = ParseFailure::None;
  Bytes bytes;            // the piece it was read in, taken over whole: a long token is not copied
  std::string_view text;  // in `bytes`
  std::uint64_t offset = 0;
};

// The numbers before a bad token as they were loaded: `count` of them, counted (`counts` not empty:
// the large values in `listed` in file order, and the hash of each block of the file as it was
// loaded, for the second read), or every one in `listed`.
struct NumbersBefore {
  ValueCounts counts;
  std::uint64_t count = 0;
  std::vector<std::uint64_t> blocks;
  NumberList listed;
};

enum class LoadEnd {
  Loaded,      // `numbers` holds every number; none when the text is not UTF-8
  ReadFailed,  // a read of the file failed with `error`
  Changed,     // the file was written while it was read
  BadToken,    // a token is not a number: `bad`, and `before` for list_numbers_before
};

struct Load {
  LoadEnd end = LoadEnd::Loaded;
  LoadedNumbers numbers;
  platform::OsError error;
  BadToken bad;
  NumbersBefore before;
};

// Reads the whole of `file` and turns its text into numbers; a large regular file of values below
// COUNTED_VALUES is kept as counts. The text is read and parsed in pieces and never held whole.
// It ends at the first failed read; otherwise the whole file is read, and then a file written
// meanwhile comes first, then text that is not UTF-8 (which counts as empty), then a bad token.
Load load_numbers(platform::Platform& platform, const platform::File& file);

// Takes numbers a piece at a time.
class NumberSink {
 public:
  virtual void take(std::span<const std::uint32_t> values) = 0;

 protected:
  ~NumberSink() = default;
};

enum class ListEnd { Listed, ReadFailed, Changed };

struct ListResult {
  ListEnd end = ListEnd::Listed;
  platform::OsError error;  // ReadFailed
};

// Gives `sink` the numbers before the bad token of `load` in file order, reading the file again
// for those that were counted, a block at a time. What it reads must be what was loaded (each
// block hashing as it did, up to the end of the bad token, the same counts, the same stamp), or
// it ends as Changed; a block's numbers go to the sink only once the block has been checked, so
// nothing of a changed block reaches it.
// REQUIRES: load.end == LoadEnd::BadToken, and `file` still open.
ListResult list_numbers_before(platform::Platform& platform, const platform::File& file, Load& load,
                               NumberSink& sink);

// The loaded numbers in ascending order.
SortedNumbers sort_loaded(LoadedNumbers loaded);
