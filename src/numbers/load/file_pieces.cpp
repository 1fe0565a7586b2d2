#include "numbers/load/file_pieces.h"

#include <algorithm>
#include <string_view>

#include "base/text_forms.h"
#include "base/utf8.h"
#include "numbers/load/content_hash.h"

namespace verdeel {

namespace {

// The first character boundary at or after `at` in `bytes`: past the character that starts up to
// three bytes before and goes on beyond `at`, if one does.
std::size_t next_boundary(const unsigned char* bytes, std::size_t at) {
  for (std::size_t back = 1; back <= 3 && back <= at; ++back) {
    const unsigned char byte = bytes[at - back];
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: its lead is further back
    const std::size_t length = sequence_length(byte);
    return length > back ? at - back + length : at;
  }
  return at;
}

// True when the character that ends at the boundary `at` is white space; at the start of what was
// read, `at_file_start` says (the start of the file counts as white space).
bool white_space_before(std::string_view read, std::size_t at, bool at_file_start) {
  if (at == 0) return at_file_start;
  for (std::size_t back = 1; back <= 3 && back <= at; ++back) {
    if ((static_cast<unsigned char>(read[at - back]) & 0xC0) == 0x80) continue;
    return white_space_at(read, at - back) == back;
  }
  return false;  // a longer character, which is no white space
}

}  // namespace

// The piece's text, by the full rules: cut at character boundaries, so a character cut by the edge
// between two pieces is taken by the piece it starts in, and the character before the piece's
// start tells whether its first bytes go on a token of the piece before. An ASCII byte is a
// character of its own, so text of ASCII only is cut byte by byte. Text that is not UTF-8 needs no
// check of its own while every token is a number: a byte that starts no well-formed character is
// no white space, so it lies in a token that is not a number, which the scan of the piece that
// owns that token meets; piece_is_utf8 then tells it from a bad token. False when the threads
// cannot take the piece (a token goes on past what was read, or the file ends in the middle of a
// character).
// Example: the pieces meet inside "7\xc2\xa05" (7, U+00A0, 5), after the 0xC2. The first piece's
// last token "7" ends where U+00A0 starts; the second piece starts past the 0xA0 that ends it,
// and after that white space its first token "5" starts.
// Only the few bytes of the tokens at its edges are looked at.
bool cut_piece(const unsigned char* bytes, const PieceRead& read, PieceText& text) {
  const std::size_t got = read.got;
  const std::string_view chars(reinterpret_cast<const char*>(bytes), got);
  text = {read.start, read.end};
  text.first = next_boundary(bytes, text.first);
  if (!white_space_before(chars, text.first, read.at_file_start && text.first == 0))
    while (text.first < got && white_space_at(chars, text.first) == 0)
      text.first += decode_utf8(chars, text.first).length;  // the last piece's
  text.last = next_boundary(bytes, text.last);
  if (text.last > got) return false;  // a character cut off by the end of the file
  while (text.last < got && !white_space_before(chars, text.last, false))
    text.last += decode_utf8(chars, text.last).length;  // to the end of the token it ends with
  return !(text.last >= got && read.file_goes_on && !white_space_before(chars, got, false));
}

platform::Result<bool> read_piece_bytes(platform::Platform& platform, const platform::File& file,
                                        std::uint64_t size, std::size_t piece, unsigned char* bytes,
                                        PieceRead& read) {
  const std::uint64_t start = std::uint64_t{piece} * PIECE_BYTES;
  const std::uint64_t end = std::min<std::uint64_t>(start + PIECE_BYTES, size);
  read.from = start - std::min<std::uint64_t>(start, PIECE_LEAD_BYTES);
  const auto wanted =
      static_cast<std::size_t>(std::min<std::uint64_t>(end + PIECE_TAIL_BYTES, size) - read.from);
  const platform::Result<std::size_t> got =
      platform::read_file_range(platform, file, read.from, reinterpret_cast<char*>(bytes), wanted);
  if (!got.ok()) return got.error();
  if (got.value() < wanted) return false;
  read.got = got.value();
  read.start = static_cast<std::size_t>(start - read.from);
  read.end = static_cast<std::size_t>(end - read.from);
  read.at_file_start = start == 0;
  read.file_goes_on = read.from + read.got < size;
  return true;
}

// The characters that start in the piece run from the first boundary at or after its start to the
// first at or after its end; the next piece's start there, so the pieces' checks cover the whole
// file. Text that is well-formed piece by piece is well-formed whole.
bool piece_is_utf8(const unsigned char* bytes, const PieceRead& read, std::size_t last) {
  const std::size_t first = next_boundary(bytes, read.start);
  const std::size_t end = std::max(next_boundary(bytes, read.end), last);
  if (end > read.got) return false;  // a character cut off by the end of the file
  if (first >= end) return true;
  return is_valid_utf8(std::string_view(reinterpret_cast<const char*>(bytes) + first, end - first));
}

std::uint64_t own_bytes_hash(std::size_t piece, const unsigned char* bytes, const PieceRead& read) {
  return hash_piece(piece, bytes + read.start, read.end - read.start);
}

std::uint64_t tail_hash(std::size_t piece, const unsigned char* bytes, const PieceRead& read,
                        std::size_t last) {
  return hash_piece(piece, bytes + read.end, last > read.end ? last - read.end : 0);
}

}  // namespace verdeel
