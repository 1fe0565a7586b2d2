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
#include "dialogue/console.h"
#include "dialogue/fatal_stop.h"
#include "dialogue/list_writer.h"
#include "numbers/file_hash.h"
#include "numbers/number_scan.h"
#include "numbers/number_sort.h"
#include "numbers/parallel_load.h"
#include "dialogue/render_quoted.h"

namespace {

// What one read asks for at least. A piece this size stays in the processor's caches while it
// is checked and parsed.
constexpr std::size_t FILE_READ_BYTES = 1 << 18;

// A regular file at least this large whose values are all below COUNTED_VALUES is loaded as
// counts. A smaller one takes little memory as a list, and a list is quicker for a few numbers.
constexpr std::size_t COUNTING_FILE_BYTES = 1 << 20;

// Memory from malloc, which realloc grows: a large block grows by moving its pages, without a
// copy, so that a token that makes the reads grow with it is never held twice.
struct FreeBytes {
  void operator()(char* bytes) const { std::free(bytes); }
};
using Bytes = std::unique_ptr<char, FreeBytes>;

Bytes allocate_bytes(std::size_t size) {
  auto* bytes = static_cast<char*>(std::malloc(size));
  if (bytes == nullptr) throw std::bad_alloc();
  return Bytes(bytes);
}

// The file read in pieces. Bytes read and not yet parsed are kept: the tail of the last piece (a
// token or a character it cut off) and the next piece.
struct PieceReader {
  explicit PieceReader(const platform::File& from) : file(from) {}
  platform::File file;
  std::uint64_t offset = 0;  // the bytes read so far
  Bytes bytes;
  std::size_t capacity = 0;
  std::size_t size = 0;
  std::size_t checked = 0;  // the leading bytes known to be whole, valid UTF-8
  bool at_end = false;
  bool malformed = false;  // some of the text is not valid UTF-8: the rest is read and dropped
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
// byte not yet done with (maybe none). Stops the run when the read fails. A regular file is read
// by offset, so that it can be read again from the start.
std::string_view read_piece(PieceReader& reader) {
  // A token longer than a piece makes the reads grow with it, so it is parsed in linear time.
  const std::size_t room = std::max(FILE_READ_BYTES, reader.size);
  char* into = make_room(reader, room);
  platform::ReadResult got = reader.file.regular
                                 ? platform::read_file_at(reader.file, reader.offset, into, room)
                                 : platform::read_file(reader.file, into, room);
  if (got.failed) fatal_stop("Error " + platform::os_error_text(got.error) + " ");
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

// What the order of the counted numbers was, which their counts forget: the sums of each value
// times (2i + 1) and times i squared, for the number at index i, wrapping. Two values that trade
// places change the first; two such trades whose changes cancel out in it change the second.
// So a file read again in another order shows.
struct Fingerprint {
  std::uint64_t linear = 0;
  std::uint64_t square = 0;
  bool operator==(const Fingerprint&) const = default;
};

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

// The numbers as they are loaded: the first `counted` as counts, while every value is below
// COUNTED_VALUES, and the rest in file order.
struct Loaded {
  bool counting = false;
  ValueCounts counts;
  std::uint64_t counted = 0;
  Fingerprint fingerprint;  // of the counted numbers
  NumberList numbers;
  NumberList piece;  // the values of one piece, while counting
};

void add_counted(Loaded& loaded, std::size_t size_hint) {
  // The first value too large to count, found first, so that the count itself has no test.
  const std::size_t i = static_cast<std::size_t>(
      std::find_if(loaded.piece.begin(), loaded.piece.end(),
                   [](std::uint32_t value) { return value >= COUNTED_VALUES; }) -
      loaded.piece.begin());
  std::uint64_t* counts = loaded.counts.data();
  for (std::size_t k = 0; k < i; ++k) ++counts[loaded.piece[k]];
  loaded.fingerprint =
      add_fingerprint(loaded.fingerprint, loaded.counted, std::span(loaded.piece).first(i));
  loaded.counted += i;
  if (i < loaded.piece.size()) {
    // A value too large to count: the rest of the file goes into the list. A token takes at least
    // two bytes with its separator, so the list never grows.
    loaded.counting = false;
    loaded.numbers.reserve(size_hint / 2 + 1);
    loaded.numbers.assign(loaded.piece.begin() + static_cast<std::ptrdiff_t>(i),
                          loaded.piece.end());
  }
  loaded.piece.clear();
}

// The first token that is not a number, with what the file held before it.
struct BadToken {
  ParseFailure failure = ParseFailure::None;
  Bytes bytes;            // the reader's piece it was found in, taken over whole
  std::string_view text;  // in `bytes`
  std::uint64_t offset = 0;
};

// Keeps the bad token where it was read, which a long token made as large as itself, and gives
// the reader a buffer of its own for the rest of the file, which is read and dropped a piece at a
// time: the token is never copied.
void keep_bad_token(PieceReader& reader, BadToken& bad) {
  Bytes bytes = allocate_bytes(FILE_READ_BYTES);
  std::memcpy(bytes.get(), reader.bytes.get(), reader.size);  // a character the piece cut off
  bad.bytes = std::exchange(reader.bytes, std::move(bytes));
  reader.capacity = FILE_READ_BYTES;
}

[[noreturn]] void stop_changed_file() {
  stop_failed_run("the numbers file changed while it was read");
}

// What was read is the file's content only if nothing wrote to the file since it was opened: its
// stamp is as it was then. A file written just before it was opened may still have been under
// a write that began before the open, which moves no stamp: its content is hashed before it is
// loaded and again after, and must hash the same. Checked after the last read and before
// anything that shows the content is written.
struct ChangeCheck {
  explicit ChangeCheck(const platform::File& opened)
      : file(opened),
        hashed(file.regular && !file.settled),
        hash_before(hashed ? hash_file(file) : 0) {}
  platform::File file;
  bool hashed;
  std::uint64_t hash_before;
};

void check_unchanged(const ChangeCheck& check) {
  if (!check.file.regular) return;
  if (platform::file_stamp(check.file) != check.file.stamp ||
      (check.hashed && hash_file(check.file) != check.hash_before))
    stop_changed_file();
}

// Writes the numbers before the bad token in file order, reading the file again for those that
// were counted. What the file holds now must be what was loaded, and the bad token where it was;
// a file that changed on the way stops the run instead of showing a list that is not its own.
void write_numbers_before(const platform::File& file, const ChangeCheck& check, Loaded& loaded,
                          const BadToken& bad) {
  if (loaded.counted == 0) {
    write_list(loaded.numbers);
    return;
  }
  write_list_open();
  ListItems items;
  PieceReader reader(file);
  std::uint64_t seen = 0;
  Fingerprint fingerprint;
  NumberList piece;
  bool found = false;
  while (!found && !reader.at_end) {
    std::string_view text = read_piece(reader);
    if (reader.malformed) stop_changed_file();
    NumberScan scan = scan_numbers(text, text_complete(reader), piece);
    if (seen < loaded.counted) {
      const auto counted =
          static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), loaded.counted - seen));
      fingerprint = add_fingerprint(fingerprint, seen, std::span(piece).first(counted));
    }
    for (std::uint32_t value : piece) {
      if (seen < loaded.counted) {
        if (value >= COUNTED_VALUES || loaded.counts[value] == 0) stop_changed_file();
        --loaded.counts[value];
      } else if (seen - loaded.counted >= loaded.numbers.size() ||
                 loaded.numbers[seen - loaded.counted] != value) {
        stop_changed_file();
      }
      ++seen;
      write_list_streak(items, value, 1);
    }
    piece.clear();
    if (scan.failure != ParseFailure::None) {
      if (scan.failure != bad.failure || scan.bad_token != bad.text ||
          file_offset(reader, scan.bad_token) != bad.offset)
        stop_changed_file();
      found = true;
    }
    consume(reader, scan.consumed);
  }
  if (!found || seen != loaded.counted + loaded.numbers.size() || fingerprint != loaded.fingerprint)
    stop_changed_file();
  check_unchanged(check);
  write_list_close();
}

// Writes `name` between double quotes and a line feed, escaped a piece at a time, so that a long
// name is never held twice.
void write_echo(std::string_view name) {
  constexpr std::size_t ECHO_PIECE_BYTES = 1 << 16;
  std::string piece = "\"";
  for (std::size_t pos = 0; pos < name.size();) {
    pos = append_escaped(name, pos, piece, ECHO_PIECE_BYTES);
    write_text(piece);
    piece.clear();
  }
  piece += "\"\n";
  write_text(piece);
}

// Writes the count line of the numbers loaded.
LoadedNumbers count_loaded(ValueCounts counts, NumberList numbers) {
  LoadedNumbers loaded{std::move(counts), std::move(numbers), 0};
  loaded.count = loaded.list.size();
  for (std::uint64_t count : loaded.counts) loaded.count += count;
  std::string count_line;
  append_decimal(count_line, loaded.count);
  write_text(count_line + " getallen\n");
  return loaded;
}

}  // namespace

platform::File read_input_file() {
  std::string name = read_line_raw();
  std::erase(name, '\r');
  std::erase(name, '\n');
  write_echo(name);

  platform::FileOpen opened = platform::open_file(name);
  if (opened.failed) fatal_stop("Error " + platform::os_error_text(opened.error) + " ");
  return opened.file;
}

SortedNumbers sort_loaded(LoadedNumbers loaded) {
  SortedNumbers sorted;
  sorted.count = loaded.count;
  if (loaded.list.empty() && !loaded.counts.empty()) {
    sorted.counts = std::move(loaded.counts);
  } else {
    // Counted values before a larger one join the list; the sort puts everything in its place.
    for (std::size_t value = 0; value < loaded.counts.size(); ++value)
      loaded.list.insert(loaded.list.end(), loaded.counts[value],
                         static_cast<std::uint32_t>(value));
    sort_numbers(loaded.list);
    sorted.list = std::move(loaded.list);
  }
  return sorted;
}

LoadedNumbers parse_numbers(platform::File file) {
  const ChangeCheck check(file);
  // A large file of plain numbers is loaded in pieces, by a thread for each processor (at most one
  // for every BYTES_PER_THREAD); what the threads cannot take is loaded here from the start.
  if (file.regular && file.size_hint >= PARALLEL_FILE_BYTES) {
    const std::size_t threads = std::clamp<std::size_t>(file.size_hint / BYTES_PER_THREAD, 1,
                                                        platform::usable_processors());
    ParallelLoad load = load_in_parallel(file, threads);
    if (load.done) {
      check_unchanged(check);
      platform::close_file(file);
      return count_loaded(std::move(load.counts), std::move(load.numbers));
    }
  }

  Loaded loaded;
  loaded.counting = file.regular && file.size_hint >= COUNTING_FILE_BYTES;
  if (loaded.counting)
    loaded.counts.assign(COUNTED_VALUES, 0);
  else
    loaded.numbers.reserve(file.size_hint / 2 + 1);  // a token takes at least two bytes

  // The whole file is read even after a bad token or a malformed character, so that a failing
  // read is never missed and a malformed character anywhere makes the content count as empty.
  PieceReader reader(file);
  BadToken bad;
  while (!reader.at_end) {
    std::string_view text = read_piece(reader);
    if (bad.failure != ParseFailure::None) {
      consume(reader, text.size());
      continue;
    }
    NumberScan scan =
        scan_numbers(text, text_complete(reader), loaded.counting ? loaded.piece : loaded.numbers);
    if (loaded.counting) add_counted(loaded, file.size_hint);
    if (scan.failure != ParseFailure::None) {
      bad.failure = scan.failure;
      bad.text = scan.bad_token;
      bad.offset = file_offset(reader, scan.bad_token);
      consume(reader, text.size());
      keep_bad_token(reader, bad);
    } else {
      consume(reader, scan.consumed);
    }
  }

  // What ends the loading: a failed read (which stopped at once), then a file written meanwhile,
  // then text that is not UTF-8 (the content counts as empty), then a token that is not a number.
  check_unchanged(check);
  if (reader.malformed) {
    loaded = Loaded{};
  } else if (bad.failure != ParseFailure::None) {
    write_text(" ");
    write_numbers_before(file, check, loaded, bad);
    write_text(" \n");
    fatal_stop({"  \" ", bad.text, " \"    Error ", parse_error_text(bad.failure), " "});
  }
  platform::close_file(file);

  return count_loaded(std::move(loaded.counts), std::move(loaded.numbers));
}
