#include "numbers/number_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <utility>

#include "base/utf8.h"
#include "numbers/file_hash.h"
#include "numbers/large_pages.h"
#include "numbers/number_scan.h"
#include "numbers/number_sort.h"
#include "numbers/parallel_load.h"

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
  platform::File file;
  std::uint64_t offset = 0;  // the bytes read so far
  Bytes bytes;
  std::size_t capacity = 0;
  std::size_t size = 0;
  std::size_t checked = 0;  // the leading bytes known to be whole, valid UTF-8
  bool at_end = false;
  bool malformed = false;  // some of the text is not valid UTF-8: the rest is read and dropped
  bool failed = false;     // a read failed, with `error`
  platform::OsError error;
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

// Reads the next piece and returns the text known to be whole and valid so far, from the first
// byte not yet done with (maybe none); a failed read sets `failed` and returns nothing. A regular
// file is read by offset, so that it can be read again from the start.
std::string_view read_piece(PieceReader& reader) {
  // A token longer than a piece makes the reads grow with it, so it is parsed in linear time.
  const std::size_t room = std::max(FILE_READ_BYTES, reader.size);
  char* into = make_room(reader, room);
  platform::ReadResult got =
      reader.file.regular ? reader.platform.read_file_at(reader.file, reader.offset, into, room)
                          : reader.platform.read_file(reader.file, into, room);
  if (got.failed) {
    reader.failed = true;
    reader.error = got.error;
    return {};
  }
  reader.offset += got.count;
  reader.size += got.count;
  reader.at_end = got.count == 0;
  if (!reader.malformed) {
    Utf8Check check =
        check_utf8(std::string_view(reader.bytes.get(), reader.size).substr(reader.checked));
    reader.checked += check.valid;
    reader.malformed = check.malformed || (reader.at_end && reader.checked < reader.size);
  }
  if (reader.malformed) reader.size = reader.checked = 0;
  return {reader.bytes.get(), reader.checked};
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

// Adds `values` to `so_far`; `first` is the index of values[0].
Fingerprint add_fingerprint(Fingerprint so_far, std::uint64_t first,
                            std::span<const std::uint32_t> values) {
  constexpr std::size_t STRETCH = std::size_t{1} << 31;
  // In stretches whose indexes k fit 31 bits, where the sums of v, v k and v k k are plain
  // multiply-adds, which vectorise; index first + start + k then expands to those three sums.
  for (std::size_t start = 0; start < values.size(); start += STRETCH) {
    const std::span<const std::uint32_t> stretch =
        values.subspan(start, std::min(STRETCH, values.size() - start));
    std::uint64_t sum = 0;
    std::uint64_t by_index = 0;
    std::uint64_t by_square = 0;
    for (std::uint32_t k = 0; k < stretch.size(); ++k) {
      const std::uint64_t index_times_value = std::uint64_t{stretch[k]} * k;
      sum += stretch[k];
      by_index += index_times_value;
      by_square += index_times_value * k;
    }
    const std::uint64_t from = first + start;
    so_far.linear += (2 * from + 1) * sum + 2 * by_index;
    so_far.square += by_square + 2 * from * by_index + from * from * sum;
  }
  return so_far;
}

// The numbers as they are loaded: counted (the large values in `numbers`, in file order, and the
// fingerprint of every number's place), or every number in `numbers`.
struct Loaded {
  bool counting = false;
  ValueCounts counts;
  std::uint64_t seen = 0;   // the numbers counted or listed so far, while counting
  Fingerprint fingerprint;  // of all of them
  NumberList numbers;
  NumberList piece;  // the values of one piece, while counting
};

void add_counted(platform::Platform& platform, Loaded& loaded, std::size_t size_hint) {
  loaded.fingerprint = add_fingerprint(loaded.fingerprint, loaded.seen, loaded.piece);
  loaded.seen += loaded.piece.size();
  std::uint64_t* counts = loaded.counts.data();
  for (std::uint32_t value : loaded.piece) {
    if (value < COUNTED_VALUES) [[likely]] {
      ++counts[value];
      continue;
    }
    if (loaded.numbers.capacity() == 0) {
      // Room for as many as the file can hold, touched only as large values come: a token takes
      // at least two bytes with its separator, so the list never grows.
      loaded.numbers.reserve(size_hint / 2 + 1);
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

// What was read is the file's content only if nothing wrote to the file since it was opened: its
// stamp is as it was then. A file written just before it was opened may still have been under
// a write that began before the open, which moves no stamp: its content is hashed before it is
// loaded (Load::hash_before) and again after, and must hash the same. Checked after the last read
// and before anything that shows the content is written.
bool unchanged(platform::Platform& platform, const platform::File& file, const Load& load) {
  if (!file.regular) return true;
  return platform.file_stamp(file) == file.stamp &&
         (!load.hashed || hash_file(platform, file) == load.hash_before);
}

Load loaded(ValueCounts counts, NumberList numbers) {
  Load load;
  load.numbers = {std::move(counts), std::move(numbers), 0};
  load.numbers.count = load.numbers.list.size();
  for (std::uint64_t count : load.numbers.counts) load.numbers.count += count;
  return load;
}

Load ended(LoadEnd end, const platform::OsError& error = {}) {
  Load load;
  load.end = end;
  load.error = error;
  return load;
}

}  // namespace

Load load_numbers(platform::Platform& platform, const platform::File& file) {
  // A file written just before it was opened is hashed now, and again once it has been read.
  const bool hashed = file.regular && !file.settled;
  const std::uint64_t hash_before = hashed ? hash_file(platform, file) : 0;
  // The outcome of a loading that read the whole file, if the file is as it was.
  auto checked = [&](Load load) {
    load.hashed = hashed;
    load.hash_before = hash_before;
    return unchanged(platform, file, load) ? std::move(load) : ended(LoadEnd::Changed);
  };

  // A large file of plain numbers is loaded in pieces, by a thread for each processor (at most one
  // for every BYTES_PER_THREAD); what the threads cannot take is loaded here from the start.
  if (file.regular && file.size_hint >= PARALLEL_FILE_BYTES) {
    const std::size_t threads =
        std::clamp<std::size_t>(file.size_hint / BYTES_PER_THREAD, 1, platform.usable_processors());
    ParallelLoad load = load_in_parallel(platform, file, threads);
    if (load.done) return checked(loaded(std::move(load.counts), std::move(load.numbers)));
  }

  Loaded so_far;
  so_far.counting = file.regular && file.size_hint >= COUNTING_FILE_BYTES;
  if (so_far.counting) {
    so_far.counts.assign(COUNTED_VALUES, 0);
  } else {
    so_far.numbers.reserve(file.size_hint / 2 + 1);  // a token takes at least two bytes
    advise_large_pages(platform, so_far.numbers);
  }

  // The whole file is read even after a bad token or a malformed character, so that a failing
  // read is never missed and a malformed character anywhere makes the content count as empty.
  PieceReader reader(platform, file);
  BadToken bad;
  while (!reader.at_end) {
    std::string_view text = read_piece(reader);
    if (reader.failed) return ended(LoadEnd::ReadFailed, reader.error);
    if (bad.failure != ParseFailure::None) {
      consume(reader, text.size());
      continue;
    }
    NumberScan scan =
        scan_numbers(text, text_complete(reader), so_far.counting ? so_far.piece : so_far.numbers);
    if (so_far.counting) add_counted(platform, so_far, file.size_hint);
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
  if (reader.malformed) return checked(loaded({}, {}));
  if (bad.failure == ParseFailure::None)
    return checked(loaded(std::move(so_far.counts), std::move(so_far.numbers)));
  Load load = checked(Load{});
  if (load.end == LoadEnd::Changed) return load;
  load.end = LoadEnd::BadToken;
  load.bad = std::move(bad);
  const std::uint64_t before = so_far.counting ? so_far.seen : so_far.numbers.size();
  load.before = {std::move(so_far.counts), before, so_far.fingerprint, std::move(so_far.numbers)};
  return load;
}

// The numbers before the bad token in file order, read again when they were counted. What the file
// holds now must be what was loaded: each small value one of those counted, each large value the
// next of the list, the same order by the fingerprint, and the bad token where it was.
ListResult list_numbers_before(platform::Platform& platform, const platform::File& file, Load& load,
                               NumberSink& sink) {
  NumbersBefore& before = load.before;
  if (before.counts.empty()) {
    sink.take(before.listed);
    return {};
  }
  const ListResult changed{ListEnd::Changed, {}};
  PieceReader reader(platform, file);
  std::uint64_t seen = 0;
  std::size_t listed = 0;  // the large values seen
  Fingerprint fingerprint;
  NumberList piece;
  bool found = false;
  while (!found && !reader.at_end) {
    std::string_view text = read_piece(reader);
    if (reader.failed) return {ListEnd::ReadFailed, reader.error};
    if (reader.malformed) return changed;
    NumberScan scan = scan_numbers(text, text_complete(reader), piece);
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), before.count - seen));
    fingerprint = add_fingerprint(fingerprint, seen, std::span(piece).first(wanted));
    // The values that are what was loaded go to the sink, up to the first that is not.
    std::size_t same = 0;
    for (; same < wanted; ++same) {
      const std::uint32_t value = piece[same];
      if (value < COUNTED_VALUES) {
        if (before.counts[value] == 0) break;
        --before.counts[value];
      } else {
        if (listed == before.listed.size() || before.listed[listed] != value) break;
        ++listed;
      }
    }
    seen += same;
    sink.take(std::span(piece).first(same));
    if (same < piece.size()) return changed;
    piece.clear();
    if (scan.failure != ParseFailure::None) {
      if (scan.failure != load.bad.failure || scan.bad_token != load.bad.text ||
          file_offset(reader, scan.bad_token) != load.bad.offset)
        return changed;
      found = true;
    }
    consume(reader, scan.consumed);
  }
  if (!found || seen != before.count || listed != before.listed.size() ||
      fingerprint != before.fingerprint || !unchanged(platform, file, load))
    return changed;
  return {};
}

SortedNumbers sort_loaded(LoadedNumbers loaded) {
  // Counted, the large values are all above the counted ones, and keep their own list.
  sort_numbers(loaded.list);
  return {std::move(loaded.list), std::move(loaded.counts), loaded.count};
}
