// Eight bytes as one little-endian 64-bit word, for the loops that look at eight bytes or sixteen
// nibbles at a time. One load or store on little-endian machines; byte-swapped elsewhere.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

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
