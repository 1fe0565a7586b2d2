// Writing a long list's items on several threads: each formats a section of the list into a
// buffer of its own, and the buffers are written in order, so the bytes are those write_list_items
// writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "dialogue/console.h"
#include "dialogue/list_writer.h"
#include "numbers/number_sections.h"
#include "platform/thread_team.h"

namespace verdeel {

// A list at least this long is worth the threads.
constexpr std::size_t PARALLEL_LIST_VALUES = std::size_t{1} << 18;

// The values a thread formats at once, a section of the list: its text stays within the
// processor's caches until it is written, and the threads meet once a section.
constexpr std::size_t LIST_SECTION_VALUES = std::size_t{1} << 15;

// Writes `values` as the next items of a list whose items so far `items` wrote, as
// write_list_items does, formatted on the team's threads; `items` is left as after the last. The
// calling thread alone writes to the console, and the team's threads are done when it returns.
// The buffers are made before the threads start; without memory for them, or with a team of one,
// write_list_items writes the items.
void write_list_items_in_parallel(Console& console, ListItems& items,
                                  std::span<const std::uint32_t> values,
                                  platform::ThreadTeam& team);

// The same for the values of `sections`, each section's values taken (NumberSections::take) by the
// thread that formats it, on at most `most_threads` threads; the items end before a section whose
// values cannot be had. A section is written only once every section before it has been, and so
// the items are those write_list_items writes of every section's values in turn, up to there.
void write_list_items_in_parallel(Console& console, ListItems& items, NumberSections& sections,
                                  std::size_t most_threads, platform::ThreadTeam& team);

// How many buffers `threads` threads format the sections of `sections` into: section k goes to
// buffer k % list_buffers once the section before it there has been written.
std::size_t list_buffers(const NumberSections& sections, std::size_t threads);

}  // namespace verdeel
