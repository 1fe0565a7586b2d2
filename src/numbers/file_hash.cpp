#include "numbers/file_hash.h"

#include <cstddef>
#include <memory>

#include "base/words.h"

namespace {

constexpr std::size_t HASH_READ_BYTES = 1 << 18;
constexpr std::uint64_t MULTIPLIER = 0x9E3779B97F4A7C15ULL;  // 2^64 divided by the golden ratio

std::uint64_t mix(std::uint64_t h, std::uint64_t word) {
  h = (h ^ word) * MULTIPLIER;
  return h ^ (h >> 29);
}

}  // namespace

// Four lanes take every fourth word each, so that four multiplies are under way at once; the bytes
// of a piece that make no whole 32 go in one by one. Where a piece ends depends on how the reads
// fall, so each piece goes in with its offset and size.
std::uint64_t hash_file(platform::Platform& platform, const platform::File& file) {
  std::unique_ptr<unsigned char[]> bytes(new unsigned char[HASH_READ_BYTES]);
  std::uint64_t lanes[4] = {1, 2, 3, 4};
  std::uint64_t offset = 0;
  for (;;) {
    const platform::ReadResult got =
        platform.read_file_at(file, offset, reinterpret_cast<char*>(bytes.get()), HASH_READ_BYTES);
    if (got.failed) return mix(mix(lanes[0] ^ lanes[1] ^ lanes[2] ^ lanes[3], offset), ~0ULL);
    if (got.count == 0) break;
    lanes[0] = mix(lanes[0], offset);
    lanes[1] = mix(lanes[1], got.count);
    std::size_t i = 0;
    for (; i + 32 <= got.count; i += 32)
      for (std::size_t lane = 0; lane < 4; ++lane)
        lanes[lane] = mix(lanes[lane], load_word(bytes.get() + i + 8 * lane));
    for (; i < got.count; ++i) lanes[i % 4] = mix(lanes[i % 4], bytes[i]);
    offset += got.count;
  }
  return mix(mix(mix(mix(lanes[0], lanes[1]), lanes[2]), lanes[3]), offset);
}
