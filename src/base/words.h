// Eight bytes as one little-endian 64-bit word, for the loops that look at eight bytes or sixteen
// nibbles at a time (SWAR): one load or store on little-endian machines, byte-swapped elsewhere;
// and the byte masks that go with them.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace verdeel {

constexpr std::uint64_t EVERY_BYTE = 0x0101010101010101ULL;
constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;
constexpr std::uint64_t EVERY_NIBBLE = 0x1111111111111111ULL;

// The high bit of each byte of `word` that lies in [low, high]. Every byte must be below 0x80,
// so that no sum carries into the next byte.
inline std::uint64_t bytes_in_range(std::uint64_t word, unsigned low, unsigned high) {
  const std::uint64_t at_least_low = word + EVERY_BYTE * (0x80 - low);
  const std::uint64_t above_high = word + EVERY_BYTE * (0x80 - high - 1);
  return at_least_low & ~above_high & HIGH_BITS;
}

inline std::uint64_t swap_bytes(std::uint64_t word) {
  std::uint64_t swapped = 0;
  for (int i = 0; i < 8; ++i) swapped = (swapped << 8) | ((word >> (8 * i)) & 0xFF);
  return swapped;
}

inline std::uint64_t load_word(const void* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, 8);
  if constexpr (std::endian::native == std::endian::big) word = swap_bytes(word);
  return word;
}

inline void store_word(void* bytes, std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::big) word = swap_bytes(word);
  std::memcpy(bytes, &word, 8);
}

}  // namespace verdeel
