// Numbers handed out a section at a time, each section to whichever thread asks for it: the list's
// threads take the sections of a list this way, whether they lie in memory or are read again from
// a file (a piece of the file a section).
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>

namespace verdeel {

class NumberSections {
 public:
  // How many sections there are, the most values one holds, and the most bytes of text a
  // section's values were read from (0 when they were not read from text, or no bound is known).
  virtual std::size_t sections() const = 0;
  virtual std::size_t most_values() const = 0;
  virtual std::size_t most_text_bytes() const = 0;
  // Readies `takers` threads, numbered from 0, to take sections at once. False without memory
  // for them.
  virtual bool ready(std::size_t takers) = 0;
  // The values of section k, for taker `taker`, valid until it takes another; false when there
  // are none to be had, which ends the numbers before section k.
  virtual bool take(std::size_t k, std::size_t taker, std::span<const std::uint32_t>& values) = 0;

 protected:
  ~NumberSections() = default;
};

// Takes each section in turn on the calling thread, as taker 0, and gives its values to `use`, up
// to the first section that cannot be had. Throws std::bad_alloc without memory for the taker.
template <class Use>
void take_in_turn(NumberSections& sections, Use&& use) {
  if (!sections.ready(1)) throw std::bad_alloc();
  std::span<const std::uint32_t> values;
  for (std::size_t k = 0; k < sections.sections() && sections.take(k, 0, values); ++k) use(values);
}

}  // namespace verdeel
