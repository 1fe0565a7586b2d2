// A hash of a regular file's content, piece by piece: what the loader hashes of the bytes it
// loaded, to compare with the file once more after a write that began before the open could have
// gone on, and to check each piece of the second read before a bad token before anything of it
// is shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "numbers/load/pieces.h"
#include "platform/platform.h"

namespace verdeel {

// The file is hashed a piece at a time (pieces.h), so each loading thread hashes the pieces it
// takes. The hash of one piece, fed its bytes in any number of parts.
class PieceHash {
 public:
  void add(const unsigned char* bytes, std::size_t size);
  // The hash of the bytes added, as piece `index` of a file.
  std::uint64_t finish(std::uint64_t index) const;

 private:
  std::uint64_t lanes_[4] = {1, 2, 3, 4};
  unsigned char pending_[32] = {};  // the bytes added that make no whole 32 yet
  std::size_t pending_size_ = 0;
  std::uint64_t size_ = 0;
};

std::uint64_t hash_piece(std::uint64_t index, const unsigned char* bytes, std::size_t size);

// The hash of a whole file from the sum of its pieces' hashes and its size: the sum, so that the
// threads can add their pieces in any order.
std::uint64_t content_hash(std::uint64_t piece_sum, std::uint64_t size);

// The hash of a file's content fed in file order, in parts of any size; with `keep_pieces`, each
// piece's hash is kept too, for checking the file piece by piece when it is read again.
class ContentHash {
 public:
  explicit ContentHash(bool keep_pieces) : keep_pieces_(keep_pieces) {}
  void add(const char* bytes, std::size_t size);
  // The hash of all that was added (content_hash).
  std::uint64_t total() const;
  // Each whole piece's hash and then the last, shorter one's. REQUIRES: keep_pieces
  std::vector<std::uint64_t> piece_hashes() &&;

 private:
  bool keep_pieces_;
  PieceHash piece_;
  std::uint64_t piece_index_ = 0;
  std::size_t piece_size_ = 0;
  std::uint64_t piece_sum_ = 0;
  std::vector<std::uint64_t> pieces_;
};

// The hash of what `file` holds now, from its first byte to its end (content_hash), or the error
// of the read that failed.
// REQUIRES: file.regular
platform::Result<std::uint64_t> hash_file(platform::Platform& platform, const platform::File& file);

}  // namespace verdeel
