// Byte buffers that start on a cache line, for the reads the system copies a file's bytes into.
// Its copy is about twice as fast into a buffer that starts on a line as into one that starts 16
// bytes into one, where the allocator puts its large blocks: a one-processor load of a file of
// small values spent 12 ms of its 34 copying into such a buffer, and 6 ms into this one.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace verdeel {

constexpr std::size_t CACHE_LINE_BYTES = 64;

struct FreeLineAligned {
  void operator()(unsigned char* bytes) const {
    ::operator delete[](bytes, std::align_val_t{CACHE_LINE_BYTES});
  }
};

using LineAlignedBytes = std::unique_ptr<unsigned char[], FreeLineAligned>;

// `size` bytes, not cleared. Throws std::bad_alloc without room for them.
inline LineAlignedBytes line_aligned_bytes(std::size_t size) {
  return LineAlignedBytes(
      static_cast<unsigned char*>(::operator new[](size, std::align_val_t{CACHE_LINE_BYTES})));
}

}  // namespace verdeel
