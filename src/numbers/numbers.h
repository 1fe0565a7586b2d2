// The numbers the run works on, as the loader gives them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace verdeel {

// An allocator that leaves a new element uninitialised unless it is given a value, so that a list
// can be sized for the most values a piece of text may hold and then written in place, without
// touching memory twice. `NumberList(n)` so holds n values still to be written.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <class U>
  explicit UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* place) noexcept {
    ::new (static_cast<void*>(place)) U;
  }
  template <class U, class... Args>
  void construct(U* place, Args&&... args) {
    ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
  }
};

// The numbers of the file: in file order while loading, then sorted ascending.
using NumberList = std::vector<std::uint32_t, UninitializedAllocator<std::uint32_t>>;

// The most numbers a text of `size` bytes can hold: a token takes at least two bytes with the white
// space after it, or one at the end of the text.
constexpr std::size_t most_numbers_in(std::size_t size) { return size / 2 + 1; }

// A file whose values are all below this is loaded as a count of each value, in the same small
// memory however many numbers it holds. A file counted so keeps its values of COUNTED_VALUES and
// more (the large values) in a list of their own beside the counts.
constexpr std::uint32_t COUNTED_VALUES = 1 << 16;

// How often each value below COUNTED_VALUES occurs: COUNTED_VALUES entries.
using ValueCounts = std::vector<std::uint64_t>;

// The numbers as the file holds them, before they are sorted, in one of two forms: counted, when
// `counts` has COUNTED_VALUES entries, with the large values in `list`; or listed, when `counts` is
// empty, with every number in `list` in file order. The large values loaded by one thread are in
// file order, by several in any order, or in bands: when `bands` is not empty, the list is cut into
// bands that end at these offsets, each band's values all below the next band's, so that each band
// can be sorted on its own.
struct LoadedNumbers {
  ValueCounts counts;
  NumberList list;
  std::uint64_t count = 0;  // how many numbers there are
  std::vector<std::size_t> bands;
};

// The loaded numbers in ascending order, in the same two forms: counted, with the large values in
// `list` ascending (every one of them above every counted value), or every number in `list`.
struct SortedNumbers {
  NumberList list;
  ValueCounts counts;
  std::uint64_t count = 0;  // how many numbers there are
};

}  // namespace verdeel
