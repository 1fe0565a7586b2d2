#include "numbers/load/text_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "base/utf8.h"

namespace verdeel {

namespace {

// What one read asks for at least. A part this size stays in the processor's caches while it
// is checked and parsed.
constexpr std::size_t FILE_READ_BYTES = 1 << 18;

Bytes allocate_bytes(std::size_t size) {
  auto* bytes = static_cast<char*>(std::malloc(size));
  if (bytes == nullptr) throw std::bad_alloc();
  return Bytes(bytes);
}

// Room for `room` more bytes, keeping what is there.
char* make_room(TextReader& reader, std::size_t room) {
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
std::string_view take_read(TextReader& reader, std::size_t count, bool at_end) {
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

}  // namespace

std::string_view read_text(TextReader& reader) {
  if (reader.piece_hashes != nullptr) {
    const std::uint64_t index = reader.offset / PIECE_BYTES;
    char* into = make_room(reader, PIECE_BYTES);
    const platform::Result<std::size_t> piece = platform::read_file_range(
        reader.platform, reader.file, index * PIECE_BYTES, into, PIECE_BYTES);
    if (!piece.ok()) {
      reader.failed = true;
      reader.error = piece.error();
      return {};
    }
    const std::size_t got = piece.value();
    const auto* bytes = reinterpret_cast<const unsigned char*>(into);
    const bool as_loaded = index < reader.piece_hashes->size()
                               ? hash_piece(index, bytes, got) == (*reader.piece_hashes)[index]
                               : got == 0;  // the end, where it was
    if (!as_loaded) {
      reader.differs = true;
      return {};
    }
    return take_read(reader, got, got < PIECE_BYTES);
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

void consume(TextReader& reader, std::size_t count) {
  std::memmove(reader.bytes.get(), reader.bytes.get() + count, reader.size - count);
  reader.size -= count;
  reader.checked -= count;
}

bool text_complete(const TextReader& reader) {
  return reader.at_end && reader.checked == reader.size;
}

std::uint64_t file_offset(const TextReader& reader, std::string_view token) {
  return reader.offset - reader.size +
         static_cast<std::uint64_t>(token.data() - reader.bytes.get());
}

void keep_bad_token(TextReader& reader, BadToken& bad, std::size_t done) {
  Bytes bytes = allocate_bytes(FILE_READ_BYTES);
  const std::size_t rest = reader.size - done;  // a character the piece cut off
  std::memcpy(bytes.get(), reader.bytes.get() + done, rest);
  bad.bytes = std::exchange(reader.bytes, std::move(bytes));
  reader.capacity = FILE_READ_BYTES;
  reader.size = rest;
  reader.checked -= done;
}

}  // namespace verdeel
