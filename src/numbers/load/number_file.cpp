#include "numbers/load/number_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <utility>

#include "base/utf8.h"
#include "numbers/load/content_hash.h"
#include "numbers/load/large_pages.h"
#include "numbers/load/parallel_load.h"
#include "numbers/scan/number_scan.h"
#include "numbers/second_read/pieces_again.h"
#include "numbers/sort/number_sort.h"

namespace verdeel {

namespace {

// What one read asks for at least. A piece this size stays in the processor's caches while it
// is checked and parsed.
constexpr std::size_t FILE_READ_BYTES = 1 << 18;

// A regular file at least this large whose values are all below COUNTED_VALUES is loaded as
// counts. A smaller one takes little memory as a list, and a list is quicker for a few numbers.
constexpr std::size_t COUNTING_FILE_BYTES = 1 << 20;

Bytes allocate_bytes(std::size_t size) {
  auto* bytes = static_cast<char*>(std::malloc(size));
  if (bytes == nullptr) throw std::bad_alloc();
  return Bytes(bytes);
}

// The file read in pieces. Bytes read and not yet parsed are kept: the tail of the last piece (a
// token or a character it cut off) and the next piece.
struct PieceReader {
  PieceReader(platform::Platform& on, const platform::File& from) : platform(on), file(from) {}
  platform::Platform& platform;
  const platform::File& file;
  std::uint64_t offset = 0;  // the bytes read so far
  Bytes bytes;
  std::size_t capacity = 0;
  std::size_t size = 0;
  std::size_t checked = 0;  // the leading bytes known to be whole, valid UTF-8
  bool at_end = false;
  bool malformed = false;  // some of the text is not valid UTF-8: the rest is read and dropped
  bool failed = false;     // a read failed, with `error`
  platform::OsError error;
  ContentHash* hash = nullptr;  // given every byte read, in file order, where set
  // The second read: the file is read a whole block at a time, each of which must hash as it did
  // when it was loaded, or `differs` is set and the block is not returned.
  const std::vector<std::uint64_t>* blocks = nullptr;
  bool differs = false;
};

// Room for `room` more bytes, keeping what is there.
char* make_room(PieceReader& reader, std::size_t room) {
  if (reader.capacity - reader.size < room) {
    std::size_t capacity = std::max(reader.size + room, reader.capacity * 2);
    auto* bytes = static_cast<char*>(std::realloc(reader.bytes.get(), capacity));
    if (bytes == nullptr) throw std::bad_alloc();
    (void)reader.bytes.release();  // realloc has taken it
    reader.bytes.reset(bytes);
    reader.capacity = capacity;
  }
  return reader.bytes.get() + reader.size;
}

// Takes the `count` bytes just read into the reader's text, the last of the file if `at_end`, and
// returns the text known to be whole and valid so far.
std::string_view take_read(PieceReader& reader, std::size_t count, bool at_end) {
  reader.offset += count;
  reader.size += count;
  reader.at_end = at_end;
  if (!reader.malformed) {
    Utf8Check check =
        check_utf8(std::string_view(reader.bytes.get(), reader.size).substr(reader.checked));
    reader.checked += check.valid;
    reader.malformed = check.malformed || (reader.at_end && reader.checked < reader.size);
  }
  if (reader.malformed) reader.size = reader.checked = 0;
  return {reader.bytes.get(), reader.checked};
}

// Reads the next piece and returns the text known to be whole and valid so far, from the first
// byte not yet done with (maybe none); a failed read sets `failed` and returns nothing. A regular
// file is read by offset, so that it can be read again from the start.
std::string_view read_piece(PieceReader& reader) {
  if (reader.blocks != nullptr) {
    const std::uint64_t index = reader.offset / CONTENT_BLOCK_BYTES;
    char* into = make_room(reader, CONTENT_BLOCK_BYTES);
    const platform::Result<std::size_t> block = platform::read_file_range(
        reader.platform, reader.file, index * CONTENT_BLOCK_BYTES, into, CONTENT_BLOCK_BYTES);
    if (!block.ok()) {
      reader.failed = true;
      reader.error = block.error();
      return {};
    }
    const std::size_t got = block.value();
    const auto* bytes = reinterpret_cast<const unsigned char*>(into);
    const bool as_loaded = index < reader.blocks->size()
                               ? hash_block(index, bytes, got) == (*reader.blocks)[index]
                               : got == 0;  // the end, where it was
    if (!as_loaded) {
      reader.differs = true;
      return {};
    }
    return take_read(reader, got, got < CONTENT_BLOCK_BYTES);
  }
  // A token longer than a piece makes the reads grow with it, so it is parsed in linear time.
  const std::size_t room = std::max(FILE_READ_BYTES, reader.size);
  char* into = make_room(reader, room);
  const platform::Result<std::size_t> got =
      reader.file.regular ? reader.platform.read_file_at(reader.file, reader.offset, into, room)
                          : reader.platform.read_file(reader.file, into, room);
  if (!got.ok()) {
    reader.failed = true;
    reader.error = got.error();
    return {};
  }
  if (reader.hash != nullptr) reader.hash->add(into, got.value());
  return take_read(reader, got.value(), got.value() == 0);
}

// Done with the first `count` bytes of the text read_piece returned.
void consume(PieceReader& reader, std::size_t count) {
  std::memmove(reader.bytes.get(), reader.bytes.get() + count, reader.size - count);
  reader.size -= count;
  reader.checked -= count;
}

// True when the text read_piece returned is all there is.
bool text_complete(const PieceReader& reader) {
  return reader.at_end && reader.checked == reader.size;
}

// The offset in the file of `token`, which lies in the text read_piece returned.
std::uint64_t file_offset(const PieceReader& reader, std::string_view token) {
  return reader.offset - reader.size +
         static_cast<std::uint64_t>(token.data() - reader.bytes.get());
}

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

// Done with the text read_piece returned, up to `done`, whose bad token stays where it was read:
// the bad token keeps the reader's buffer, which a long token made as large as itself, and the
// reader gets a buffer of its own for the rest of the file, which is read and dropped a piece at
// a time. The token is never copied, and never moved.
void keep_bad_token(PieceReader& reader, BadToken& bad, std::size_t done) {
  Bytes bytes = allocate_bytes(FILE_READ_BYTES);
  const std::size_t rest = reader.size - done;  // a character the piece cut off
  std::memcpy(bytes.get(), reader.bytes.get() + done, rest);
  bad.bytes = std::exchange(reader.bytes, std::move(bytes));
  reader.capacity = FILE_READ_BYTES;
  reader.size = rest;
  reader.checked -= done;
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
  if (file.guarded || file.settled) return platform::stamp_holds(platform, file);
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

// The loader's way into NumbersBefore, which only it looks inside.
struct NumbersBeforeAccess {
  static PiecesBefore& pieces(NumbersBefore& before) { return before.pieces; }
  static ValueCounts& counts(NumbersBefore& before) { return before.counts; }
  static std::uint64_t& count(NumbersBefore& before) { return before.count; }
  static std::vector<std::uint64_t>& blocks(NumbersBefore& before) { return before.blocks; }
  static NumberList& list(NumbersBefore& before) { return before.list; }
};

LoadOutcome load_numbers(platform::ThreadTeam& team, const platform::File& file) {
  platform::Platform& platform = team.platform();
  // The content is hashed as it is loaded where the check after the last read needs it.
  const bool hash_loaded = file.regular && !file.guarded && !file.settled;

  // A large file of plain numbers is loaded in pieces, by a thread for each processor (at most one
  // for every BYTES_PER_THREAD); what the threads cannot take is loaded here from the start.
  if (file.regular && file.size_hint >= PARALLEL_FILE_BYTES) {
    const std::size_t threads =
        std::clamp<std::size_t>(file.size_hint / BYTES_PER_THREAD, 1, platform.usable_processors());
    ParallelLoad load = load_in_parallel(team, file, threads, hash_loaded);
    if (load.done) {
      if (!unchanged(platform, file, load.content_hash)) return Changed{};
      if (load.bad.failure == ParseFailure::None)
        return loaded(std::move(load.counts), std::move(load.numbers), std::move(load.bands));
      BadTokenFound found{std::move(load.bad), {}};
      NumbersBeforeAccess::pieces(found.before) = std::move(load.pieces);
      return found;
    }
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
  // A counted file keeps the hash of each block, for the second read before a bad token.
  PieceReader reader(platform, file);
  ContentHash content(so_far.counting);
  if (hash_loaded || so_far.counting) reader.hash = &content;
  BadToken bad;
  while (!reader.at_end) {
    std::string_view text = read_piece(reader);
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
  BadTokenFound found{std::move(bad), {}};
  using Access = NumbersBeforeAccess;
  Access::count(found.before) = so_far.counting ? so_far.seen : so_far.numbers.size();
  Access::list(found.before) = std::move(so_far.numbers);
  if (so_far.counting) {
    Access::counts(found.before) = std::move(so_far.counts);
    Access::blocks(found.before) = std::move(content).blocks();
  }
  return found;
}

// The numbers before the bad token in file order, read again when they were counted. What the file
// holds now must be what was loaded: each block, up to the end of the bad token, hashing as it
// did; and so each small value one of those counted, each large value the next of the list, and
// the bad token where it was. The numbers of a block go to the sink once it has been checked.
ReadAgainOutcome list_numbers_before(platform::Platform& platform, const platform::File& file,
                                     BadTokenFound found, NumberSink& sink) {
  // Found by the threads: read again a piece at a time, here on this thread alone.
  if (PiecesAgain::reads(found)) {
    PiecesAgain again(platform, file, std::move(found));
    take_in_turn(again, [&](std::span<const std::uint32_t> values) { sink.take(values); });
    return again.outcome();
  }
  using Access = NumbersBeforeAccess;
  ValueCounts& counts = Access::counts(found.before);
  const NumberList& large = Access::list(found.before);
  const std::uint64_t count = Access::count(found.before);
  const BadToken& bad = found.token;
  if (counts.empty()) {
    sink.take(large);
    return ReadAgain{std::move(found.token)};
  }
  PieceReader reader(platform, file);
  reader.blocks = &Access::blocks(found.before);
  const std::uint64_t token_end = bad.offset + bad.text.size();
  std::uint64_t seen = 0;
  std::size_t large_seen = 0;
  NumberList piece;
  // The numbers lie before the bad token, and each block is checked up to the token's end.
  while (reader.offset < token_end && !reader.at_end) {
    std::string_view text = read_piece(reader);
    if (reader.failed) return ReadFailed{reader.error};
    if (reader.differs || reader.malformed) return Changed{};
    const std::uint64_t text_start = reader.offset - reader.size;
    if (text_start >= bad.offset) {
      consume(reader, text.size());
      continue;
    }
    const bool to_token = text_start + text.size() >= bad.offset;
    if (to_token) text = text.substr(0, static_cast<std::size_t>(bad.offset - text_start));
    NumberScan scan = scan_numbers(text, to_token, piece);
    if (scan.failure != ParseFailure::None || seen + piece.size() > count) return Changed{};
    // Each value must be one of those loaded: a small one one that was counted, a large one the
    // next of the list.
    for (const std::uint32_t value : piece) {
      if (value < COUNTED_VALUES) {
        if (counts[value] == 0) return Changed{};
        --counts[value];
      } else {
        if (large_seen == large.size() || large[large_seen] != value) return Changed{};
        ++large_seen;
      }
    }
    seen += piece.size();
    sink.take(piece);
    piece.clear();
    consume(reader, scan.consumed);
  }
  if (reader.offset < token_end || seen != count || large_seen != large.size() ||
      !platform::stamp_holds(platform, file))
    return Changed{};
  return ReadAgain{std::move(found.token)};
}

SortedNumbers sort_loaded(platform::ThreadTeam& team, LoadedNumbers loaded) {
  // Counted, the large values are all above the counted ones, and keep their own list.
  if (loaded.bands.empty())
    sort_numbers(loaded.list);
  else
    sort_numbers_in_bands(team, loaded.list, loaded.bands);
  return {std::move(loaded.list), std::move(loaded.counts), loaded.count};
}

}  // namespace verdeel
