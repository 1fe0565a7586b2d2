// A large regular file cut into pieces for threads: each reads a piece with a few bytes on either
// side of it, and takes the tokens that start in it. Only computes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "numbers/load/pieces.h"
#include "platform/platform.h"

namespace verdeel {

// How far a piece is read past its end, for the token that starts in it and goes on: a value of
// 32 bits has at most 10 digits, and leading zeros beyond this leave the piece to the caller.
constexpr std::size_t PIECE_TAIL_BYTES = 32;

// How far a piece is read before its start: the character before it, which tells whether a token
// starts at its first byte, is a white space character of at most three bytes, or is none.
constexpr std::size_t PIECE_LEAD_BYTES = 3;

// A thread's buffer for one piece: its lead, the piece, and its tail.
constexpr std::size_t PIECE_BUFFER_BYTES = PIECE_LEAD_BYTES + PIECE_BYTES + PIECE_TAIL_BYTES;

// Piece k as it was read into a buffer: bytes [0, got) of the buffer are the file's from `from`
// on, and the piece's own bytes are [start, end) of them.
struct PieceRead {
  std::uint64_t from = 0;
  std::size_t got = 0;
  std::size_t start = 0;
  std::size_t end = 0;
  bool at_file_start = false;  // the piece is the file's first
  bool file_goes_on = false;   // the file goes on past what was read
};

// Reads piece `piece` of `file`, `size` bytes long, into `bytes` (PIECE_BUFFER_BYTES): from
// PIECE_LEAD_BYTES before its start to PIECE_TAIL_BYTES past its end. The error of a failed read,
// or false when the file is now shorter than `size`.
platform::Result<bool> read_piece_bytes(platform::Platform& platform, const platform::File& file,
                                        std::uint64_t size, std::size_t piece, unsigned char* bytes,
                                        PieceRead& read);

// The text of a piece that a thread parses, [first, last) of its buffer: the tokens that start in
// the piece, whole.
struct PieceText {
  std::size_t first = 0;
  std::size_t last = 0;
};

// The text of the piece, [first, last) of its buffer, for the scan.
inline std::string_view piece_chars(const unsigned char* bytes, const PieceText& text) {
  return {reinterpret_cast<const char*>(bytes) + text.first, text.last - text.first};
}

// The offset in the file of `at`, which lies in the piece's buffer.
inline std::uint64_t offset_in_file(const PieceRead& read, const unsigned char* bytes,
                                    const char* at) {
  return read.from + static_cast<std::uint64_t>(at - reinterpret_cast<const char*>(bytes));
}

// The hash of the piece's own bytes (hash_piece, as piece k of the file), and the hash of those
// past its end that its text takes, up to `last` of its buffer (the next piece's first bytes):
// what a second read checks a piece against.
std::uint64_t own_bytes_hash(std::size_t piece, const unsigned char* bytes, const PieceRead& read);
std::uint64_t tail_hash(std::size_t piece, const unsigned char* bytes, const PieceRead& read,
                        std::size_t last);

// Finds the text of the piece in `bytes` by the full rules. False when the threads cannot take the
// piece (a token goes on past what was read, or the file ends in the middle of a character).
bool cut_piece(const unsigned char* bytes, const PieceRead& read, PieceText& text);

// True when the piece's characters are all well-formed UTF-8: those that start in it (a character
// cut by the edge between two pieces belongs to the piece it starts in), and those up to `last` of
// its buffer, as far as the text cut_piece found goes on past the piece.
bool piece_is_utf8(const unsigned char* bytes, const PieceRead& read, std::size_t last = 0);

}  // namespace verdeel
