#include "numbers/load/scatter_pass.h"

#include <algorithm>
#include <thread>

#include "base/zeroed.h"
#include "numbers/numbers.h"

namespace verdeel {

namespace {

// The list's pages are first written by all the threads at once, a slice each, before any value
// is put in: a page first written takes the system a while, which the threads then share, and a
// slice of pages in a row keeps their page tables apart, which each thread then takes alone.
constexpr std::size_t TOUCH_SLICE_VALUES = std::size_t{1} << 16;

}  // namespace

ScatterPass::ScatterPass(const PieceSource& source, const unsigned char* with_large,
                         const BandPlan& plan, std::uint32_t* list, PieceWorkspace* workspaces,
                         std::size_t threads)
    : source_(source),
      with_large_(with_large),
      plan_(plan),
      list_(list),
      workspaces_(workspaces),
      band_slots_(threads, std::vector<std::size_t>(plan.ends.size())),
      cursors_(new BandCursor[plan.ends.size()]) {
  for (std::size_t band = 1; band < plan.ends.size(); ++band)
    cursors_[band].next = plan.ends[band - 1];
}

void ScatterPass::begin(std::size_t) {
  if (!plan_.ends.empty()) touch_list();
}

void ScatterPass::touch_list() {
  const std::size_t values = plan_.ends.back();
  const std::size_t slices = (values + TOUCH_SLICE_VALUES - 1) / TOUCH_SLICE_VALUES;
  constexpr std::size_t PAGE_VALUES = PAGE_BYTES / sizeof(std::uint32_t);
  for (std::size_t slice; (slice = next_slice_.fetch_add(1)) < slices;) {
    const std::size_t end = std::min(values, (slice + 1) * TOUCH_SLICE_VALUES);
    for (std::size_t at = slice * TOUCH_SLICE_VALUES; at < end; at += PAGE_VALUES) list_[at] = 0;
    slices_touched_.fetch_add(1, std::memory_order_release);
  }
  // Every slice is taken by a thread at work on it, so the wait is short.
  while (slices_touched_.load(std::memory_order_acquire) < slices) std::this_thread::yield();
}

// Piece k, which holds large values, is read and parsed again, and each large value put into the
// next slot of its band, the piece taking its slots of each band at once (a parallel scatter by
// the most significant digit, with the counts of the first pass for the band edges). For a piece
// of the values 70000 4000000000 70001 and bands 0 (high halves 1 to 999) and 1 (1000 and up):
//   count     band 0: 2, band 1: 1
//   take      band 0's cursor 0 → 2 (slots 0, 1), band 1's cursor 5 → 6 (slot 5)
//   scatter   list[0] = 70000, list[5] = 4000000000, list[1] = 70001
// The slots of a band are taken by one atomic add a piece, and the values of one piece go to a
// few dozen places in a row each, so the writes stay in the caches' lines.
// False when the piece is not as the first pass found it: a band it would fill has no slots left.
// REQUIRES: the cursors at their bands' starts, or where earlier pieces left them.
// Guarded by the row "10M values below 2^32" of bench/run_bench.py.
bool ScatterPass::take(std::size_t member, std::size_t piece) {
  if (with_large_[piece] == 0) return true;
  ScannedPiece scanned;
  if (!source_.scan(piece, workspaces_[member], HashUse::Check, scanned) ||
      scanned.scan.failure != ParseFailure::None)
    return false;
  const NumberList& values = workspaces_[member].values;
  const std::uint16_t* band_of_high = plan_.band_of_high.data();
  const std::size_t bands = plan_.ends.size();
  std::size_t* slots = band_slots_[member].data();
  std::fill_n(slots, bands, 0);
  for (std::uint32_t value : values)
    if (value >= COUNTED_VALUES) ++slots[band_of_high[value >> 16]];
  for (std::size_t band = 0; band < bands; ++band) {
    if (slots[band] == 0) continue;
    const std::size_t at = cursors_[band].next.fetch_add(slots[band]);
    if (at + slots[band] > plan_.ends[band]) return false;
    slots[band] = at;
  }
  for (std::uint32_t value : values)
    if (value >= COUNTED_VALUES) list_[slots[band_of_high[value >> 16]]++] = value;
  return true;
}

bool ScatterPass::bands_filled() const {
  for (std::size_t band = 0; band < plan_.ends.size(); ++band)
    if (cursors_[band].next != plan_.ends[band]) return false;
  return true;
}

}  // namespace verdeel
