// The values the run works on: the loaded numbers and the groups they are divided into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "platform/platform.h"

// An allocator that leaves a new element uninitialised unless it is given a value, so that a list
// can be sized for the most values a piece of text may hold and then written in place, without
// touching memory twice. `NumberList(n)` so holds n values still to be written. A large block is
// backed by large pages where the system can, which takes far fewer page faults to fill.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <class U>
  explicit UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
  T* allocate(std::size_t count) {
    T* memory = std::allocator<T>::allocate(count);
    if (count * sizeof(T) >= LARGE_BLOCK_BYTES)
      platform::prefer_large_pages(memory, count * sizeof(T));
    return memory;
  }
  static constexpr std::size_t LARGE_BLOCK_BYTES = std::size_t{4} << 20;
  template <class U>
  void construct(U* place) noexcept {
    ::new (static_cast<void*>(place)) U;
  }
  template <class U, class... Args>
  void construct(U* place, Args&&... args) {
    ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
  }
};

// The largest number a file may hold, and the largest total a group may reach: 32 bits.
constexpr std::uint64_t MAX_NUMBER = 4294967295U;

// The numbers of the file: in file order while loading, then sorted ascending.
using NumberList = std::vector<std::uint32_t, UninitializedAllocator<std::uint32_t>>;

// A file whose values are all below this is loaded as a count of each value, in the same small
// memory however many numbers it holds.
constexpr std::uint32_t COUNTED_VALUES = 1 << 16;

// How often each value below COUNTED_VALUES occurs: COUNTED_VALUES entries.
using ValueCounts = std::vector<std::uint64_t>;

// The loaded numbers in ascending order, in one of two forms: every number in `list`, or, when
// `counts` is not empty, the count of each value in `counts` (and `list` is empty).
struct SortedNumbers {
  NumberList list;
  ValueCounts counts;
  std::uint64_t count = 0;  // how many numbers there are
};

// One group's running total. It has room to go past the 32-bit range, so that an overflow is
// noticed where the total is needed instead of wrapping.
struct GroupTotal {
  std::uint64_t sum = 0;
};

// A group's members come in streaks of equal values, since numbers are placed largest first.
struct MemberStreak {
  std::uint32_t value = 0;
  std::uint64_t count = 0;
};

// A streak of members of a counted value in 8 bytes: the value (below COUNTED_VALUES) in the low
// 16 bits and the count above them. A count beyond 48 bits takes several streaks of one value.
constexpr int PACKED_VALUE_BITS = 16;
constexpr std::uint64_t PACKED_MAX_COUNT = (std::uint64_t{1} << (64 - PACKED_VALUE_BITS)) - 1;
static_assert(COUNTED_VALUES <= std::uint64_t{1} << PACKED_VALUE_BITS);

// The numbers divided into groups, in one of two forms.
//
// Placed one by one (from a list): the numbers stay where they are, sorted ascending, and are
// placed from the back: placement p took numbers[numbers.size() - 1 - p]. `owners` says which
// group took each placement, four bits each: placement p is in the low half of owners[p / 2]
// when p is even and in the high half when it is odd. The array is padded to whole 8-byte words
// with 0xF, which is no group. Each word is written once, as its placements are made. A group's
// members are so the numbers of the placements it took, in the order they were placed, at half a
// byte per number.
//
// Placed by counts: `numbers` and `owners` are empty, and `member_streaks[g]` holds group g's
// members as streaks of equal values (PackedStreak), in the order they were placed.
struct GroupList {
  NumberList numbers;
  std::vector<std::uint8_t, UninitializedAllocator<std::uint8_t>> owners;
  std::vector<std::vector<std::uint64_t>> member_streaks;
  std::vector<GroupTotal> totals;
};
