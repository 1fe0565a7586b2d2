// The loader's advice for its large lists: back them by large pages where the system can, which
// takes far fewer page faults as they fill.
#pragma once

#include <cstddef>
#include <cstdint>

#include "numbers/numbers.h"
#include "platform/platform.h"

namespace verdeel {

// Advises large pages for the room `list` has, when it is at least 4 MiB.
inline void advise_large_pages(platform::Platform& platform, NumberList& list) {
  constexpr std::size_t LARGE_LIST_BYTES = std::size_t{4} << 20;
  const std::size_t bytes = list.capacity() * sizeof(std::uint32_t);
  if (bytes >= LARGE_LIST_BYTES) platform.prefer_large_pages(list.data(), bytes);
}

}  // namespace verdeel
