#include "dialogue/list_in_parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>

#include "platform/thread_team.h"

namespace verdeel {

namespace {

// A section's text: at most 16 bytes an item.
constexpr std::size_t SECTION_BYTES = LIST_SECTION_VALUES * LIST_ITEM_BYTES;

// Buffers for each thread: one being written while it formats the next.
constexpr std::size_t BUFFERS_PER_THREAD = 2;

// Section k of the list is formatted into buffer k % buffers once the section that used it
// before, k - buffers, has been written. Its turn says which: 2 k while it waits for section k to
// be formatted into it, 2 k + 1 while section k waits in it to be written, STOPPED once the
// console has failed. A thread waits for a turn asleep, on the buffer's own condition, and is
// woken by the thread that changes it: at most the writer and one formatter wait on a buffer.
using Turn = std::size_t;
constexpr Turn STOPPED = ~Turn{0};

struct Buffer {
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;
  std::mutex lock;
  std::condition_variable turned;
  Turn turn = 0;  // under `lock`
};

struct Writing {
  Console* console = nullptr;
  std::span<const std::uint32_t> values;
  bool separator_first = false;  // items were written before these
  std::size_t sections = 0;
  Buffer* buffers = nullptr;
  std::size_t buffer_count = 0;
  std::atomic<std::size_t> next_to_format{0};
};

// Waits until the turn of section k's buffer is `turn` (or STOPPED, then false).
bool wait_for_turn(Buffer& buffer, Turn turn) {
  std::unique_lock<std::mutex> hold(buffer.lock);
  buffer.turned.wait(hold, [&] { return buffer.turn == turn || buffer.turn == STOPPED; });
  return buffer.turn == turn;
}

// Sets the turn of a buffer, unless the writing has stopped: a section formatted after the stop
// must not take the buffer out of it, or a thread waiting for the buffer would wait for ever.
void set_turn(Buffer& buffer, Turn turn) {
  {
    const std::lock_guard<std::mutex> hold(buffer.lock);
    if (buffer.turn != STOPPED) buffer.turn = turn;
  }
  buffer.turned.notify_all();
}

// Formats section k into its buffer, a separator first unless it begins the list, and hands it
// to the writer.
void format_section(Writing& writing, std::size_t k) {
  Buffer& buffer = writing.buffers[k % writing.buffer_count];
  const std::size_t first = k * LIST_SECTION_VALUES;
  const std::span<const std::uint32_t> values =
      writing.values.subspan(first, std::min(LIST_SECTION_VALUES, writing.values.size() - first));
  char* out = buffer.bytes.get();
  if (k > 0 || writing.separator_first) {
    *out++ = ',';
    *out++ = ' ';
  }
  ListItems items;
  buffer.size =
      static_cast<std::size_t>(append_list_items(out, items, values) - buffer.bytes.get());
  set_turn(buffer, 2 * k + 1);
}

// The calling thread writes each section in order once it is formatted, and formats it itself if
// no other thread has taken it yet: so with no other thread it formats them all, and with others
// it waits only for a section that is being formatted.
void write_in_order(Writing& writing) {
  for (std::size_t k = 0; k < writing.sections; ++k) {
    Buffer& buffer = writing.buffers[k % writing.buffer_count];
    std::size_t next = k;
    if (writing.next_to_format.compare_exchange_strong(next, k + 1))
      format_section(writing, k);
    else
      wait_for_turn(buffer, 2 * k + 1);
    writing.console->write_through(std::string_view(buffer.bytes.get(), buffer.size));
    if (writing.console->failed()) {
      for (std::size_t b = 0; b < writing.buffer_count; ++b) set_turn(writing.buffers[b], STOPPED);
      return;
    }
    set_turn(buffer, 2 * (k + writing.buffer_count));
  }
}

void write_sections(void* context, std::size_t member) {
  Writing& writing = *static_cast<Writing*>(context);
  if (member == 0) {
    write_in_order(writing);
    return;
  }
  for (std::size_t k; (k = writing.next_to_format.fetch_add(1)) < writing.sections;) {
    if (!wait_for_turn(writing.buffers[k % writing.buffer_count], 2 * k)) return;
    format_section(writing, k);
  }
}

}  // namespace

void write_list_items_in_parallel(Console& console, ListItems& items,
                                  std::span<const std::uint32_t> values,
                                  platform::ThreadTeam& team) {
  Writing writing;
  writing.console = &console;
  writing.values = values;
  writing.separator_first = items.started;
  writing.sections = (values.size() + LIST_SECTION_VALUES - 1) / LIST_SECTION_VALUES;
  const std::size_t threads = std::min(team.members(), writing.sections);
  writing.buffer_count = BUFFERS_PER_THREAD * threads;
  std::unique_ptr<Buffer[]> buffers(threads > 1 ? new (std::nothrow) Buffer[writing.buffer_count]
                                                : nullptr);
  for (std::size_t b = 0; buffers != nullptr && b < writing.buffer_count; ++b) {
    buffers[b].bytes.reset(new (std::nothrow) char[SECTION_BYTES + 2]);
    if (buffers[b].bytes == nullptr) buffers.reset();
  }
  if (buffers == nullptr) {
    write_list_items(console, items, values);
    return;
  }
  for (std::size_t b = 0; b < writing.buffer_count; ++b) buffers[b].turn = 2 * b;
  writing.buffers = buffers.get();
  team.run(write_sections, &writing, threads);
  if (!values.empty()) items = items_after(values.back());
}

}  // namespace verdeel
