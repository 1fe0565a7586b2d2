// The pieces a regular file is cut into from its first byte: piece k is the bytes
// [k * PIECE_BYTES, (k + 1) * PIECE_BYTES), the last one maybe shorter. The loading threads take
// the file a piece at a time, its content is hashed a piece at a time, and the second read before
// a bad token checks it a piece at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace verdeel {

// Small enough that the threads share out the work evenly and that a piece stays in the
// processor's caches while it is checked and parsed.
constexpr std::size_t PIECE_BYTES = std::size_t{1} << 17;

// How many pieces a file of `size` bytes is cut into.
constexpr std::size_t pieces_in(std::uint64_t size) {
  return static_cast<std::size_t>((size + PIECE_BYTES - 1) / PIECE_BYTES);
}

}  // namespace verdeel
