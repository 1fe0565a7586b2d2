// Putting a list of large values into their bands in place, on the team's threads: the list the
// loader kept them in becomes the list of bands, with no second list beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/thread_team.h"

namespace verdeel {

// Values are moved a tile of this many at a time.
constexpr std::size_t BAND_TILE_VALUES = 256;

// The room `put_into_bands_in_place` needs for `count` values: a tile more than they fill.
constexpr std::size_t room_for_bands_in_place(std::size_t count) {
  return (count + BAND_TILE_VALUES - 1) / BAND_TILE_VALUES * BAND_TILE_VALUES + BAND_TILE_VALUES;
}

// Moves each of the `count` values at `values` into its band, band_of_high[value >> 16], on at
// most `threads` of the team's members: band k ends up at [band_ends[k - 1], band_ends[k]), in no
// order within it. Memory for the threads' buffers is taken before they start (std::bad_alloc).
// False when the values are not as many in each band as band_ends says; they are then in no
// order.
// REQUIRES: `values` has room for room_for_bands_in_place(count) values; every value is at least
// 65536; band_of_high gives each high half a band below band_ends.size(); band_ends ascending, its
// last `count`.
bool put_into_bands_in_place(platform::ThreadTeam& team, std::uint32_t* values, std::size_t count,
                             const std::uint16_t* band_of_high,
                             std::span<const std::size_t> band_ends, std::size_t threads);

}  // namespace verdeel
