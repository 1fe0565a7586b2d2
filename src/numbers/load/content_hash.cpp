/*
 * Hashes content in two levels: each piece of PIECE_BYTES gets a hash that includes its index, and
 * the wrapping sum of those hashes is mixed with the total size. ContentHash cuts its input at
 * piece edges and feeds PieceHash, which holds back up to 31 bytes between calls, so how the input
 * is split into calls does not change the result. hash_file sends a file's reads down the same
 * path.
 */
#include "numbers/load/content_hash.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "base/line_aligned.h"
#include "base/words.h"

namespace verdeel {

namespace {

constexpr std::uint64_t MULTIPLIER = 0x9E3779B97F4A7C15ULL;  // 2^64 divided by the golden ratio

// A multiply carries changes only towards higher bits; the shift brings the high ones back down,
// so the next multiply spreads them again.
std::uint64_t mix(std::uint64_t h, std::uint64_t word) {
  h = (h ^ word) * MULTIPLIER;
  return h ^ (h >> 29);
}

}  // namespace

// Four lanes take every fourth word each, so that four multiplies are under way at once; the bytes
// of a piece that make no whole 32 go in one by one, at the end, each into a lane by its place.
void PieceHash::add(const unsigned char* bytes, std::size_t size) {
  size_ += size;
  if (pending_size_ > 0) {
    // With 20 bytes pending and 50 added, 12 complete the block, the loop below takes 32, and 6
    // are left pending.
    const std::size_t taken = std::min(size, sizeof pending_ - pending_size_);
    std::memcpy(pending_ + pending_size_, bytes, taken);
    pending_size_ += taken;
    bytes += taken;
    size -= taken;
    if (pending_size_ < sizeof pending_) return;
    for (std::size_t lane = 0; lane < 4; ++lane)
      lanes_[lane] = mix(lanes_[lane], load_word(pending_ + 8 * lane));
    pending_size_ = 0;
  }
  std::size_t i = 0;
  for (; i + 32 <= size; i += 32)
    for (std::size_t lane = 0; lane < 4; ++lane)
      lanes_[lane] = mix(lanes_[lane], load_word(bytes + i + 8 * lane));
  std::memcpy(pending_, bytes + i, size - i);
  pending_size_ = size - i;
}

// Works on a copy of the lanes, so more bytes may be added afterwards.
std::uint64_t PieceHash::finish(std::uint64_t index) const {
  std::uint64_t lanes[4] = {lanes_[0], lanes_[1], lanes_[2], lanes_[3]};
  for (std::size_t i = 0; i < pending_size_; ++i) lanes[i % 4] = mix(lanes[i % 4], pending_[i]);
  return mix(mix(mix(mix(mix(lanes[0], index), lanes[1]), lanes[2]), lanes[3]), size_);
}

std::uint64_t hash_piece(std::uint64_t index, const unsigned char* bytes, std::size_t size) {
  PieceHash piece;
  piece.add(bytes, size);
  return piece.finish(index);
}

std::uint64_t content_hash(std::uint64_t piece_sum, std::uint64_t size) {
  return mix(mix(piece_sum, size), ~size);
}

void ContentHash::add(const char* bytes, std::size_t size) {
  const auto* from = reinterpret_cast<const unsigned char*>(bytes);
  while (size > 0) {
    const std::size_t taken = std::min(size, PIECE_BYTES - piece_size_);
    piece_.add(from, taken);
    piece_size_ += taken;
    from += taken;
    size -= taken;
    // A piece is closed as soon as it is full, so content that ends on a piece edge leaves no
    // empty piece to hash.
    if (piece_size_ < PIECE_BYTES) return;
    const std::uint64_t hash = piece_.finish(piece_index_++);
    piece_sum_ += hash;
    if (keep_pieces_) pieces_.push_back(hash);
    piece_ = PieceHash();
    piece_size_ = 0;
  }
}

std::uint64_t ContentHash::total() const {
  std::uint64_t sum = piece_sum_;
  if (piece_size_ > 0) sum += piece_.finish(piece_index_);
  return content_hash(sum, piece_index_ * PIECE_BYTES + piece_size_);
}

std::vector<std::uint64_t> ContentHash::piece_hashes() && {
  if (piece_size_ > 0) pieces_.push_back(piece_.finish(piece_index_));
  return std::move(pieces_);
}

platform::Result<std::uint64_t> hash_file(platform::Platform& platform,
                                          const platform::File& file) {
  const LineAlignedBytes buffer = line_aligned_bytes(PIECE_BYTES);
  char* bytes = reinterpret_cast<char*>(buffer.get());
  ContentHash hash(false);
  for (std::uint64_t offset = 0;; offset += PIECE_BYTES) {
    const platform::Result<std::size_t> piece =
        platform::read_file_range(platform, file, offset, bytes, PIECE_BYTES);
    if (!piece.ok()) return piece.error();
    hash.add(bytes, piece.value());
    // A short count means the end of the file; after an exact multiple of PIECE_BYTES, that is a
    // last read of 0 bytes.
    if (piece.value() < PIECE_BYTES) return hash.total();
  }
}

}  // namespace verdeel
