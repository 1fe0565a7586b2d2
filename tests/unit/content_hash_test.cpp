#include "numbers/load/content_hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace verdeel;  // the program under test

namespace {

std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

std::uint64_t whole(const std::string& bytes) {
  ContentHash hash(false);
  hash.add(bytes.data(), bytes.size());
  return hash.total();
}

// One byte changed anywhere, in a whole word of 32 bytes or in the tail that makes none, changes
// the hash: of the block and of the file. Sizes around the words and the blocks.
TEST(ContentHash, ChangesWithEveryByte) {
  for (std::size_t size :
       {std::size_t{1}, std::size_t{31}, std::size_t{32}, std::size_t{77}, PIECE_BYTES + 45}) {
    const std::string original = random_bytes(size, static_cast<unsigned>(size));
    const std::uint64_t before = whole(original);
    for (std::size_t at = 0; at < size; at += at < 100 || at + 100 > size ? 1 : 997) {
      std::string changed = original;
      changed[at] = static_cast<char>(changed[at] ^ 0x10);
      EXPECT_NE(whole(changed), before) << "size " << size << ", byte " << at;
    }
  }
}

// The bytes of the tail are hashed by their values, not only by where they stand: two tails of
// one length with other bytes differ.
TEST(ContentHash, HashesTheTailByValue) {
  const std::string word(32, 'a');
  EXPECT_NE(whole(word + "12"), whole(word + "21"));
  EXPECT_NE(whole(word + "1"), whole(word + "2"));
}

// Fed in parts of any size, the hash is the hash of the whole, and each kept block's hash is the
// block's own; the threads' sum of block hashes gives the same total.
TEST(ContentHash, IsTheSameInAnyParts) {
  const std::string bytes = random_bytes(3 * PIECE_BYTES + 1000, 7);
  std::mt19937 random(11);
  ContentHash parts(true);
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t part = std::min<std::size_t>(random() % 70000, bytes.size() - at);
    parts.add(bytes.data() + at, part);
    at += part;
  }
  EXPECT_EQ(parts.total(), whole(bytes));
  const std::vector<std::uint64_t> blocks = std::move(parts).piece_hashes();
  ASSERT_EQ(blocks.size(), 4U);
  std::uint64_t sum = 0;
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    const std::size_t size = std::min(PIECE_BYTES, bytes.size() - k * PIECE_BYTES);
    const auto* block = reinterpret_cast<const unsigned char*>(bytes.data()) + k * PIECE_BYTES;
    EXPECT_EQ(blocks[k], hash_piece(k, block, size)) << k;
    sum += blocks[k];
  }
  EXPECT_EQ(content_hash(sum, bytes.size()), whole(bytes));
}

// A block hashes by its place in the file too: the same bytes as another block differ.
TEST(ContentHash, TellsBlocksApartByTheirPlace) {
  const std::string bytes = random_bytes(100, 3);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  EXPECT_NE(hash_piece(0, data, bytes.size()), hash_piece(1, data, bytes.size()));
}

}  // namespace
