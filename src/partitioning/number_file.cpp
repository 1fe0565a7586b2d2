#include "partitioning/number_file.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "dialogue/console.h"
#include "dialogue/fatal_stop.h"
#include "dialogue/utf8.h"
#include "partitioning/number_scan.h"
#include "partitioning/number_sort.h"
#include "partitioning/render_quoted.h"

namespace {

// What one read asks for at least. A piece this size stays in the processor's caches while it
// is checked and parsed.
constexpr std::size_t READ_PIECE = 1 << 18;

// Bytes read and not yet parsed: the tail of the last piece (a token or a character it cut off)
// and the next piece.
struct Pending {
  std::unique_ptr<char[]> bytes;
  std::size_t capacity = 0;
  std::size_t size = 0;
  std::size_t checked = 0;  // the leading bytes known to be whole, valid UTF-8
};

// Room for `room` more bytes, keeping what is there.
char* make_room(Pending& pending, std::size_t room) {
  if (pending.capacity - pending.size < room) {
    std::size_t capacity = std::max(pending.size + room, pending.capacity * 2);
    std::unique_ptr<char[]> bytes(new char[capacity]);
    if (pending.size > 0) std::memcpy(bytes.get(), pending.bytes.get(), pending.size);
    pending.bytes = std::move(bytes);
    pending.capacity = capacity;
  }
  return pending.bytes.get() + pending.size;
}

void drop_front(Pending& pending, std::size_t count) {
  std::memmove(pending.bytes.get(), pending.bytes.get() + count, pending.size - count);
  pending.size -= count;
  pending.checked -= count;
}

}  // namespace

platform::File read_input_file() {
  std::string name = read_line_raw();
  std::erase(name, '\r');
  std::erase(name, '\n');
  write_text(render_quoted(name) + "\n");

  platform::FileOpen opened = platform::open_file(name);
  if (opened.failed) fatal_stop("Error " + platform::os_error_text(opened.error) + " ");
  return opened.file;
}

NumberList parse_numbers(platform::File file) {
  NumberList numbers;
  // A token takes at least two bytes with its separator, so this never grows; pages that are
  // never used are never touched.
  if (file.size_hint > 0) numbers.reserve(file.size_hint / 2 + 1);

  // The whole file is read even after a bad token or a malformed character, so that a failing
  // read is never missed and a malformed character anywhere makes the content count as empty.
  Pending pending;
  bool valid = true;
  std::string bad_token;
  ParseFailure failure = ParseFailure::None;
  for (bool at_end = false; !at_end;) {
    // A token longer than a piece makes the reads grow with it, so it is parsed in linear time.
    std::size_t room = std::max(READ_PIECE, pending.size);
    platform::ReadResult got = platform::read_file(file, make_room(pending, room), room);
    if (got.failed) fatal_stop("Error " + platform::os_error_text(got.error) + " ");
    pending.size += got.count;
    at_end = got.count == 0;
    if (!valid) {
      pending.size = pending.checked = 0;
      continue;
    }

    Utf8Check check = check_utf8(std::string_view(pending.bytes.get(), pending.size).substr(pending.checked));
    pending.checked += check.valid;
    if (check.malformed || (at_end && pending.checked < pending.size)) {
      valid = false;
      continue;
    }
    std::string_view text(pending.bytes.get(), pending.checked);
    if (failure != ParseFailure::None) {
      drop_front(pending, pending.checked);
      continue;
    }
    NumberScan scan = scan_numbers(text, at_end && pending.checked == pending.size, numbers);
    if (scan.failure != ParseFailure::None) {
      failure = scan.failure;
      bad_token = scan.bad_token;
      drop_front(pending, pending.checked);
    } else {
      drop_front(pending, scan.consumed);
    }
  }
  platform::close_file(file);

  if (!valid) {
    NumberList().swap(numbers);
  } else if (failure != ParseFailure::None) {
    write_text(" ");
    write_list(numbers);
    write_text(" \n");
    fatal_stop("  \" " + bad_token + " \"    Error " + std::string(parse_error_text(failure)) + " ");
  }

  std::string count_line;
  append_decimal(count_line, numbers.size());
  write_text(count_line + " getallen\n");
  sort_numbers(numbers);
  return numbers;
}
