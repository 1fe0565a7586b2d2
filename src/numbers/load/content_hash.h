// A hash of a regular file's content, block by block: what the loader hashes of the bytes it
// loaded, to compare with the file once more after a write that began before the open could have
// gone on, and to check each block of the second read before a bad token before anything of it
// is shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace verdeel {

// The file is hashed in blocks of this size from its first byte: block k is the bytes
// [k * CONTENT_BLOCK_BYTES, (k + 1) * CONTENT_BLOCK_BYTES), the last one maybe shorter. The
// loading threads' pieces are these blocks, so each thread hashes the pieces it takes.
constexpr std::size_t CONTENT_BLOCK_BYTES = std::size_t{1} << 17;

// The hash of one block, fed its bytes in any number of parts.
class BlockHash {
 public:
  void add(const unsigned char* bytes, std::size_t size);
  // The hash of the bytes added, as block `index` of a file.
  std::uint64_t finish(std::uint64_t index) const;

 private:
  std::uint64_t lanes_[4] = {1, 2, 3, 4};
  unsigned char pending_[32] = {};  // the bytes added that make no whole 32 yet
  std::size_t pending_size_ = 0;
  std::uint64_t size_ = 0;
};

std::uint64_t hash_block(std::uint64_t index, const unsigned char* bytes, std::size_t size);

// The hash of a whole file from the sum of its blocks' hashes and its size: the sum, so that the
// threads can add their pieces in any order.
std::uint64_t content_hash(std::uint64_t block_sum, std::uint64_t size);

// The hash of a file's content fed in file order, in parts of any size; with `keep_blocks`, each
// block's hash is kept too, for checking the file block by block when it is read again.
class ContentHash {
 public:
  explicit ContentHash(bool keep_blocks) : keep_blocks_(keep_blocks) {}
  void add(const char* bytes, std::size_t size);
  // The hash of all that was added (content_hash).
  std::uint64_t total() const;
  // Each whole block's hash and then the last, shorter one's. REQUIRES: keep_blocks
  std::vector<std::uint64_t> blocks() &&;

 private:
  bool keep_blocks_;
  BlockHash block_;
  std::uint64_t block_index_ = 0;
  std::size_t block_size_ = 0;
  std::uint64_t block_sum_ = 0;
  std::vector<std::uint64_t> blocks_;
};

// The hash of what `file` holds now, from its first byte to its end (content_hash), or the error
// of the read that failed.
// REQUIRES: file.regular
platform::Result<std::uint64_t> hash_file(platform::Platform& platform, const platform::File& file);

}  // namespace verdeel
