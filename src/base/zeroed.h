// Zeroed memory from the system, which takes a page only when it is first used.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

namespace verdeel {

// The system's page, the smallest it maps: the unit in which zeroed memory is given.
constexpr std::size_t PAGE_BYTES = 4096;

struct FreeMemory {
  void operator()(void* memory) const { std::free(memory); }
};
template <class T>
using ZeroedArray = std::unique_ptr<T[], FreeMemory>;

// `count` zeroed values. Throws std::bad_alloc without room for them.
template <class T>
ZeroedArray<T> zeroed(std::size_t count) {
  void* memory = std::calloc(count, sizeof(T));
  if (memory == nullptr) throw std::bad_alloc();
  return ZeroedArray<T>(static_cast<T*>(memory));
}

}  // namespace verdeel
