#include "partitioning/balancer.h"

#include <array>
#include <bit>

#include "dialogue/console.h"
#include "partitioning/group_count.h"

namespace {

constexpr std::uint64_t NIBBLE_LOW_BITS = 0x7777777777777777ULL;
constexpr std::uint64_t NIBBLE_HIGH_BITS = 0x8888888888888888ULL;
constexpr std::uint64_t EVERY_NIBBLE = 0x1111111111111111ULL;
constexpr std::uint8_t NO_GROUP = 0xF;

// The ring of groups has room for all of them and a free slot, in a power of two.
constexpr std::size_t RING_SIZE = 16;
static_assert(RING_SIZE > MAX_GROUPS);

[[noreturn]] void stop_total_overflow() { stop_unhandled("a group total exceeds 4294967295"); }

// The eight bytes at `bytes` as a little-endian word, whatever the machine's byte order.
std::uint64_t load_word(const std::uint8_t* bytes) {
  std::uint64_t word = 0;
  for (int i = 7; i >= 0; --i) word = (word << 8) | bytes[i];
  return word;
}

void store_word(std::uint8_t* bytes, std::uint64_t word) {
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(word >> (8 * i));
}

// The high bit of each nibble of `word` that equals `group`.
std::uint64_t matching_nibbles(std::uint64_t word, std::size_t group) {
  std::uint64_t x = word ^ (EVERY_NIBBLE * group);
  // A nibble's high bit ends up set when any of its bits is.
  std::uint64_t nonzero = (x | ((x & NIBBLE_LOW_BITS) + NIBBLE_LOW_BITS)) & NIBBLE_HIGH_BITS;
  return ~nonzero & NIBBLE_HIGH_BITS;
}

}  // namespace

std::uint32_t group_total(const Group& group) {
  if (group.sum > MAX_GROUP_TOTAL) [[unlikely]]
    stop_total_overflow();
  return static_cast<std::uint32_t>(group.sum);
}

GroupList assign_numbers(NumberList numbers, std::uint64_t group_count) {
  GroupList list;
  const std::size_t count = numbers.size();
  const std::size_t groups = group_count;
  list.owners.assign((count + 15) / 16 * 8, static_cast<std::uint8_t>(NO_GROUP << 4 | NO_GROUP));
  list.numbers = std::move(numbers);

  // The groups in order of (total, index): the next number goes to the first, the smallest. The
  // order is kept in a ring, since the group that takes a number most often moves to the back.
  std::array<std::uint64_t, MAX_GROUPS> sums{};
  std::array<std::uint8_t, RING_SIZE> ring{};
  for (std::size_t g = 0; g < groups; ++g) ring[g] = static_cast<std::uint8_t>(g);
  std::size_t head = 0;

  std::uint64_t owner_word = 0;  // the owners of the current 16 placements
  const std::uint32_t* next = list.numbers.data() + count;
  for (std::size_t placement = 0; placement < count; ++placement) {
    const std::uint8_t group = ring[head];
    const std::uint64_t sum = sums[group] += *--next;
    owner_word |= std::uint64_t{group} << (4 * (placement % 16));
    if (placement % 16 == 15) {
      store_word(list.owners.data() + placement / 16 * 8, owner_word);
      owner_word = 0;
    }
    // The next choice needs every total; the last placement's only the report needs.
    if (sum > MAX_GROUP_TOTAL && placement + 1 < count) [[unlikely]]
      stop_total_overflow();

    // Take the group off the front and put it back after every group whose (total, index) is
    // smaller.
    head = (head + 1) % RING_SIZE;
    std::size_t slot = (head + groups - 1) % RING_SIZE;
    while (slot != head) {
      const std::uint8_t before = ring[(slot + RING_SIZE - 1) % RING_SIZE];
      if (sums[before] < sum || (sums[before] == sum && before < group)) break;
      ring[slot] = before;
      slot = (slot + RING_SIZE - 1) % RING_SIZE;
    }
    ring[slot] = group;
  }
  if (count % 16 != 0)
    store_word(list.owners.data() + count / 16 * 8, owner_word | ~std::uint64_t{0} << (4 * (count % 16)));

  list.groups.resize(groups);
  for (std::size_t g = 0; g < groups; ++g) list.groups[g].sum = sums[g];
  return list;
}

bool next_member(const GroupList& list, std::size_t group, MemberCursor& cursor, std::uint32_t& value) {
  const std::size_t words = list.owners.size() / 8;
  while (cursor.found == 0) {
    if (cursor.word == words) return false;
    cursor.found = matching_nibbles(load_word(list.owners.data() + cursor.word * 8), group);
    cursor.base = cursor.word * 16;
    ++cursor.word;
  }
  std::size_t placement = cursor.base + static_cast<std::size_t>(std::countr_zero(cursor.found)) / 4;
  cursor.found &= cursor.found - 1;
  value = list.numbers[list.numbers.size() - 1 - placement];
  return true;
}
