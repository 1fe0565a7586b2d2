// The numbers file read in parts by one thread, from its first byte: each part checked as UTF-8
// and handed on as text to scan, with the bytes not yet scanned kept before the next. The loader
// reads the whole file so, and the second read before a bad token the pieces up to the token, each
// checked against its hash. Only computes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "numbers/bad_token.h"
#include "numbers/load/content_hash.h"
#include "platform/platform.h"

namespace verdeel {

// The file read in parts by one thread. Bytes read and not yet parsed are kept: the tail of the
// last part (a token or a character it cut off) and the next part.
struct TextReader {
  TextReader(platform::Platform& on, const platform::File& from) : platform(on), file(from) {}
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
  // The second read: the file is read a whole piece at a time, each of which must hash as it did
  // when it was loaded, or `differs` is set and the piece is not returned.
  const std::vector<std::uint64_t>* piece_hashes = nullptr;
  bool differs = false;
};

// Reads the next part and returns the text known to be whole and valid so far, from the first
// byte not yet done with (maybe none); a failed read sets `failed` and returns nothing. A regular
// file is read by offset, so that it can be read again from the start.
std::string_view read_text(TextReader& reader);

// Done with the first `count` bytes of the text read_text returned.
void consume(TextReader& reader, std::size_t count);

// True when the text read_text returned is all there is.
bool text_complete(const TextReader& reader);

// The offset in the file of `token`, which lies in the text read_text returned.
std::uint64_t file_offset(const TextReader& reader, std::string_view token);

// Done with the text read_text returned, up to `done`, whose bad token stays where it was read:
// the bad token keeps the reader's buffer, which a long token made as large as itself, and the
// reader gets a buffer of its own for the rest of the file, which is read and dropped a part at
// a time. The token is never copied, and never moved.
void keep_bad_token(TextReader& reader, BadToken& bad, std::size_t done);

}  // namespace verdeel
