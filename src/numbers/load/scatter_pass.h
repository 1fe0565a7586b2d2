// The second pass of the loading threads, for a file of more large values than the first list
// holds and no room for the pool: the pieces that hold large values read again, each checked
// against its hash where the content is hashed, and each large value put straight into its band.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/line_aligned.h"
#include "numbers/load/piece_loop.h"
#include "numbers/load/piece_source.h"
#include "numbers/sort/band_plan.h"

namespace verdeel {

class ScatterPass final : public PiecePass {
 public:
  // Puts the large values of the pieces `with_large` marks into `list` in the bands of `plan`, on
  // `threads` threads, member m working in workspaces[m]. Throws std::bad_alloc without room for
  // the bands' cursors and each thread's slots.
  // REQUIRES: `list` as long as the large values the first pass counted (plan.ends.back()).
  ScatterPass(const PieceSource& source, const unsigned char* with_large, const BandPlan& plan,
              std::uint32_t* list, PieceWorkspace* workspaces, std::size_t threads);

  void begin(std::size_t member) override;
  bool take(std::size_t member, std::size_t piece) override;

  // True when every band was filled to its end: the pieces held the values the first pass counted.
  bool bands_filled() const;

 private:
  // The next free slot of a band, on a cache line of its own, since every thread takes slots.
  struct alignas(CACHE_LINE_BYTES) BandCursor {
    std::atomic<std::size_t> next{0};
  };
  void touch_list();

  const PieceSource& source_;
  const unsigned char* with_large_;
  const BandPlan& plan_;
  std::uint32_t* list_;
  PieceWorkspace* workspaces_;
  std::vector<std::vector<std::size_t>> band_slots_;  // a thread's count or next slot of each band
  std::unique_ptr<BandCursor[]> cursors_;
  std::atomic<std::size_t> next_slice_{0};
  std::atomic<std::size_t> slices_touched_{0};
};

}  // namespace verdeel
