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

// The room before a section's text for the separator ", " that the writer puts before it, unless
// it begins the list.
constexpr std::size_t SEPARATOR_BYTES = 2;

// Buffers for each thread: at least one being written while it formats the next, and up to eight
// as far as BUFFERS_BYTES goes, so that a thread seldom waits for the writer to give one back.
// Waking a thread takes the system 0.1 to 1 ms and more when it is busy, several times what a
// section takes to format: with two buffers each, the 9 threads before a bad token in a file of
// 10M small values went at the pace of those wake-ups (the second read took 39 to 51 ms on 15
// processors), with eight at that of their work (22 to 28 ms, and 23 to 27 ms when none ever
// waited). Four each, which 8 MiB gives them, did as well as eight (50.0 against 54.8 ms for the
// whole run, interleaved), in half the memory.
constexpr std::size_t LEAST_BUFFERS_PER_THREAD = 2;
constexpr std::size_t MOST_BUFFERS_PER_THREAD = 8;
constexpr std::size_t BUFFERS_BYTES = std::size_t{8} << 20;

// The most bytes the items of a section take: LIST_ITEM_BYTES a value, and for values read from
// text no more than that text and one byte a value, since an item's digits are no more than its
// token's and the ", " before it replaces the white space byte before its token, or adds one, for
// the first. Past its end, an item written may take up to LIST_ITEM_BYTES of room.
std::size_t section_bytes(const NumberSections& sections) {
  const std::size_t as_items = sections.most_values() * LIST_ITEM_BYTES;
  const std::size_t text = sections.most_text_bytes();
  return SEPARATOR_BYTES + LIST_ITEM_BYTES +
         (text == 0 ? as_items : std::min(as_items, text + sections.most_values()));
}

// Section k of the list is formatted into buffer k % buffers once the section that used it
// before, k - buffers, has been written. Its turn says which: 2 k while it waits for section k to
// be formatted into it, 2 k + 1 while section k waits in it to be written, STOPPED once the
// console has failed. A thread waits for a turn asleep, on the buffer's own condition, and is
// woken by the thread that changes it: at most the writer and one formatter wait on a buffer.
using Turn = std::size_t;
constexpr Turn STOPPED = ~Turn{0};

struct Buffer {
  char* bytes = nullptr;   // SEPARATOR_BYTES, then the section's text
  std::size_t size = 0;    // of the text
  bool ends = false;       // the section's values could not be had: the list ends before it
  std::uint32_t last = 0;  // the last of its values, if it has any (size > 0)
  std::mutex lock;
  std::condition_variable turned;
  Turn turn = 0;  // under `lock`
};

struct Writing {
  Console* console = nullptr;
  NumberSections* pieces = nullptr;  // a section each
  ListItems* items = nullptr;        // of the items written before these, and then after them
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

// Formats section k into its buffer, for the writer. A formatter takes its values as taker
// `member`.
void format_section(Writing& writing, std::size_t k, std::size_t member) {
  Buffer& buffer = writing.buffers[k % writing.buffer_count];
  std::span<const std::uint32_t> values;
  buffer.ends = !writing.pieces->take(k, member, values);
  if (buffer.ends) values = {};
  if (!values.empty()) buffer.last = values.back();
  char* text = buffer.bytes + SEPARATOR_BYTES;
  ListItems items;
  buffer.size = static_cast<std::size_t>(append_list_items(text, items, values) - text);
  set_turn(buffer, 2 * k + 1);
}

// Sets the turn of every buffer to STOPPED, so that no formatter waits for a section.
void stop(Writing& writing) {
  for (std::size_t b = 0; b < writing.buffer_count; ++b) set_turn(writing.buffers[b], STOPPED);
}

// True when the turn of a buffer is `turn` now.
bool turn_is(Buffer& buffer, Turn turn) {
  const std::lock_guard<std::mutex> hold(buffer.lock);
  return buffer.turn == turn;
}

// Readies section k for the writer: formatted by the writer itself if no other thread has taken
// it yet. While another thread formats it, the writer formats the next section not yet taken, as
// long as that one's buffer is free (a section before k + buffer_count, whose buffer's last
// section is written), and waits asleep only when none is. Waking a thread takes the system 0.1 to
// 1 ms here: a writer that waited for each section its one helper formatted wrote the 10M values
// below 2^32 on two processors in 33 ms, no faster than one thread alone.
void ready_section(Writing& writing, std::size_t k) {
  Buffer& buffer = writing.buffers[k % writing.buffer_count];
  std::size_t next = writing.next_to_format.load();
  while (true) {
    if (next == k) {
      if (writing.next_to_format.compare_exchange_weak(next, k + 1))
        return format_section(writing, k, 0);
      continue;
    }
    if (turn_is(buffer, 2 * k + 1)) return;
    if (next >= writing.sections || next >= k + writing.buffer_count) break;
    if (writing.next_to_format.compare_exchange_weak(next, next + 1)) {
      format_section(writing, next, 0);
      next = writing.next_to_format.load();
    }
  }
  wait_for_turn(buffer, 2 * k + 1);
}

// The calling thread writes each section in order once it is formatted (ready_section): so with
// no other thread it formats them all, and with others it waits only when every section it could
// format is taken. A section's text follows ", " once an item has been written.
void write_in_order(Writing& writing) {
  ListItems& items = *writing.items;
  for (std::size_t k = 0; k < writing.sections; ++k) {
    Buffer& buffer = writing.buffers[k % writing.buffer_count];
    ready_section(writing, k);
    if (buffer.ends) return stop(writing);
    if (buffer.size > 0) {
      char* text = buffer.bytes + SEPARATOR_BYTES;
      std::size_t size = buffer.size;
      if (items.started) {
        text -= SEPARATOR_BYTES;
        size += SEPARATOR_BYTES;
        text[0] = ',';
        text[1] = ' ';
      }
      writing.console->write_through(std::string_view(text, size));
      items = items_after(buffer.last);
    }
    if (writing.console->failed()) return stop(writing);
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
    format_section(writing, k, member);
  }
}

// The values of a list in memory, LIST_SECTION_VALUES a section.
class ListSections final : public NumberSections {
 public:
  explicit ListSections(std::span<const std::uint32_t> values) : values_(values) {}
  std::size_t sections() const override {
    return (values_.size() + LIST_SECTION_VALUES - 1) / LIST_SECTION_VALUES;
  }
  std::size_t most_values() const override { return LIST_SECTION_VALUES; }
  std::size_t most_text_bytes() const override { return 0; }
  bool ready(std::size_t) override { return true; }
  bool take(std::size_t k, std::size_t, std::span<const std::uint32_t>& values) override {
    const std::size_t first = k * LIST_SECTION_VALUES;
    values = values_.subspan(first, std::min(LIST_SECTION_VALUES, values_.size() - first));
    return true;
  }

 private:
  std::span<const std::uint32_t> values_;
};

// One thread alone: each section taken and written in turn.
void write_one_by_one(Console& console, ListItems& items, NumberSections& sections) {
  take_in_turn(sections, [&](std::span<const std::uint32_t> values) {
    write_list_items(console, items, values);
  });
}

}  // namespace

std::size_t list_buffers(const NumberSections& sections, std::size_t threads) {
  return threads *
         std::clamp(BUFFERS_BYTES / section_bytes(sections) / std::max<std::size_t>(threads, 1),
                    LEAST_BUFFERS_PER_THREAD, MOST_BUFFERS_PER_THREAD);
}

void write_list_items_in_parallel(Console& console, ListItems& items, NumberSections& sections,
                                  std::size_t most_threads, platform::ThreadTeam& team) {
  Writing writing;
  writing.console = &console;
  writing.pieces = &sections;
  writing.items = &items;
  writing.sections = sections.sections();
  const std::size_t threads = std::min({team.members(), writing.sections, most_threads});
  const std::size_t buffer_bytes = section_bytes(sections);
  writing.buffer_count = list_buffers(sections, threads);
  // One block for all the buffers' bytes, given back once the team's threads have ended: memory
  // given back while they live makes the system stop every processor they ran on.
  std::unique_ptr<Buffer[]> buffers;
  std::shared_ptr<char[]> bytes;
  if (threads > 1 && sections.ready(threads)) {
    buffers.reset(new (std::nothrow) Buffer[writing.buffer_count]);
    bytes.reset(new (std::nothrow) char[writing.buffer_count * buffer_bytes]);
  }
  if (buffers == nullptr || bytes == nullptr) return write_one_by_one(console, items, sections);
  // On large pages: 16 MB for a list of large values on 15 threads, in 8 page faults instead of
  // 3,800, and as few pages to give back.
  team.platform().prefer_large_pages(bytes.get(), writing.buffer_count * buffer_bytes);
  for (std::size_t b = 0; b < writing.buffer_count; ++b) {
    buffers[b].bytes = bytes.get() + b * buffer_bytes;
    buffers[b].turn = 2 * b;
  }
  writing.buffers = buffers.get();
  team.run(write_sections, &writing, threads);
  team.keep_until_end(std::move(bytes));
}

void write_list_items_in_parallel(Console& console, ListItems& items,
                                  std::span<const std::uint32_t> values,
                                  platform::ThreadTeam& team) {
  ListSections sections(values);
  write_list_items_in_parallel(console, items, sections, team.members(), team);
}

}  // namespace verdeel
