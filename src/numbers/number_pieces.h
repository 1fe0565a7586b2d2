// Numbers handed out a piece at a time, each piece to whichever thread asks for it: the list's
// threads take the pieces of a list this way, whether they lie in memory or are read from a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>

namespace verdeel {

class NumberPieces {
 public:
  // How many pieces there are, the most values one holds, and the most bytes of text a piece's
  // values were read from (0 when they were not read from text).
  virtual std::size_t pieces() const = 0;
  virtual std::size_t most_values() const = 0;
  virtual std::size_t most_text_bytes() const = 0;
  // Readies `takers` threads, numbered from 0, to take pieces at once. False without memory
  // for them.
  virtual bool ready(std::size_t takers) = 0;
  // The values of piece k, for taker `taker`, valid until it takes another; false when there are
  // none to be had, which ends the numbers before piece k.
  virtual bool take(std::size_t k, std::size_t taker, std::span<const std::uint32_t>& values) = 0;

 protected:
  ~NumberPieces() = default;
};

// Takes each piece in turn on the calling thread, as taker 0, and gives its values to `use`, up to
// the first piece that cannot be had. Throws std::bad_alloc without memory for the taker.
template <class Use>
void take_in_turn(NumberPieces& pieces, Use&& use) {
  if (!pieces.ready(1)) throw std::bad_alloc();
  std::span<const std::uint32_t> values;
  for (std::size_t k = 0; k < pieces.pieces() && pieces.take(k, 0, values); ++k) use(values);
}

}  // namespace verdeel
