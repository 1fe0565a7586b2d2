// Loading a large regular file of plain numbers with several threads: the file is cut into pieces,
// which the threads read, check and parse as each comes free. Only computes: the caller reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

#include "numbers/bad_token.h"
#include "numbers/load/file_pieces.h"
#include "numbers/numbers.h"
#include "platform/platform.h"
#include "platform/thread_team.h"

namespace verdeel {

// A file at least this large is worth the threads; a smaller one is read by the caller alone.
constexpr std::size_t PARALLEL_FILE_BYTES = std::size_t{1} << 20;

// The most file one thread is worth: a thread costs a stack and some memory of its own, and on a
// small file it would cost more time to make than it saves.
constexpr std::size_t BYTES_PER_THREAD = std::size_t{4} << 20;

// What the threads kept of the pieces up to the one a bad token starts in, for the second read to
// check them against: each one's hash (hash_piece, as piece k of the file), the hash of the bytes
// past its end that its last token takes, and its count of values (of the token's piece, those
// before the token).
struct PiecesBefore {
  std::uint64_t size = 0;   // the file's, as loaded
  std::size_t threads = 0;  // that loaded it, as many as may read it again
  std::vector<std::uint64_t> hashes;
  std::vector<std::uint64_t> tails;
  std::vector<std::uint32_t> values;
};

// How the threads' load ended. The file holds what the threads leave to the caller, who loads it
// one piece after another by the full rules:
struct LeftToCaller {};
// Or every token was a number: the count of each value below COUNTED_VALUES, and the large values,
// in no particular order or, when `bands` is not empty, in bands (as in LoadedNumbers).
struct ParallelNumbers {
  ValueCounts counts;  // COUNTED_VALUES entries
  NumberList numbers;
  std::vector<std::size_t> bands;
  std::uint64_t content_hash = 0;  // of the bytes loaded (content_hash.h), when asked for
};
// Or a token is not a number: the first, and what the second read needs of the pieces before it.
struct ParallelBadToken {
  BadToken token;
  PiecesBefore pieces;
  std::uint64_t content_hash = 0;  // as in ParallelNumbers
};
using ParallelLoad = std::variant<LeftToCaller, ParallelNumbers, ParallelBadToken>;

// Where the threads keep the large values they parse: in a pool with room for as many as the file
// can hold, in which they put them into their bands; or nowhere but a short first list, so that,
// when there are more, they count them and read the file again to put each into its band.
enum class LargeValues { KeptInPool, ReadAgain };

// Loads the first size_hint bytes of the regular file `file` with `threads` threads, or one a
// piece if there are fewer pieces (with one, on the calling thread): the first pass on threads of
// its own (run_team), which end as they are done, and putting the pool's values into their bands
// on the team's.
// It takes valid UTF-8 whose every token is a number, between white space of any kind (Unicode's
// too, cut by the edge between two pieces or not), and such text up to a token that is not a
// number (of which it keeps the first, and what the second read needs, checking the rest of the
// file as UTF-8); anything else (text that is not UTF-8, a token longer than a piece reads past
// its end, a file shorter than it was (or longer, after a bad token), no memory for the threads'
// buffers or the list of large values) leaves it to the caller (LeftToCaller), to load one part
// after another by the full rules. The threads read a file of many large values once, keeping them
// in the pool, and put them into their bands there, so that the pool becomes their list; without
// room for the pool (or as `large` asks), twice. Memory that runs out with the pool held is tried
// again without it. Whether the file changed on the way is the caller's to check, with the hash
// of the content as loaded where `hash_content` asks for it. The team's threads are done with it
// when it returns; the memory they worked in is the team's to give back once they have ended.
ParallelLoad load_in_parallel(platform::ThreadTeam& team, const platform::File& file,
                              std::size_t threads, bool hash_content,
                              LargeValues large = LargeValues::KeptInPool);

}  // namespace verdeel
