#include "dialogue/list_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>

#include "dialogue/console.h"
#include "dialogue/list_in_parallel.h"
#include "memory_platform.h"
#include "numbers/number_sections.h"
#include "numbers/numbers.h"
#include "platform/platform_wrapper.h"

#include <span>
#include <string>
#include <thread>
#include <vector>

using namespace verdeel;  // the program under test

namespace {

// A whole list, item by item, as the list writer writes it into the console's buffer.
std::string render(std::span<const std::uint32_t> values) {
  std::string out = "[";
  ListItems items;
  char item[LIST_ITEM_BYTES];
  for (std::uint32_t value : values) out.append(item, append_list_item(item, items, value));
  return out + "]";
}

TEST(RenderList, WritesPlainDecimalsBetweenBrackets) {
  EXPECT_EQ(render(std::vector<std::uint32_t>{6, 3, 2}), "[6, 3, 2]");
  EXPECT_EQ(render(std::vector<std::uint32_t>{}), "[]");
  EXPECT_EQ(render(std::vector<std::uint32_t>{0}), "[0]");
  EXPECT_EQ(render(std::vector<std::uint32_t>{4294967295U, 10, 0}), "[4294967295, 10, 0]");
}

// Every length of decimal, at both ends of it, and values whose digits hold each digit.
TEST(RenderList, WritesEveryLengthOfDecimal) {
  std::vector<std::uint32_t> values = {0,         4294967295U, 4294967294U, 1234567890,
                                       987654321, 4000000000U, 3999999999U};
  for (std::uint64_t power = 10; power <= 1000000000; power *= 10)
    for (std::uint64_t value : {power - 1, power, power + 1, power / 10 * 9 + power / 20})
      values.push_back(static_cast<std::uint32_t>(value));
  std::string expected = "[";
  for (std::uint32_t value : values)
    expected += (expected.size() > 1 ? ", " : "") + std::to_string(value);
  EXPECT_EQ(render(values), expected + "]");
}

// Sorted runs of close values that keep their digits above the last four from one item to the
// next, across every change of length: the items are what plain decimals give.
TEST(ListItems, KeepTheHighDigitsOfCloseValues) {
  std::vector<std::uint32_t> values;
  for (std::uint32_t start :
       {0U, 9990U, 99990U, 999990U, 9999990U, 99999990U, 999999990U, 4294967280U})
    for (std::uint32_t v = start; v < start + 15; ++v) values.push_back(v);
  std::string expected;
  for (std::uint32_t value : values)
    expected += (expected.empty() ? "" : ", ") + std::to_string(value);
  std::vector<char> buffer(expected.size() + LIST_ITEM_BYTES);
  ListItems items;
  items.keep_high = true;
  char* out = buffer.data();
  for (std::uint32_t value : values) out = append_list_item(out, items, value);
  EXPECT_EQ(std::string(buffer.data(), out), expected);
}

TEST(ListItems, RepeatsJoinToTheWholeList) {
  // Runs of equal values of every length the doubling copy treats differently.
  std::vector<std::uint32_t> values;
  std::string expected = "[";
  for (std::uint32_t run : {1U, 2U, 3U, 5U, 8U, 100U}) {
    for (std::uint32_t i = 0; i < run; ++i) {
      if (!values.empty()) expected += ", ";
      expected += std::to_string(run * 1000);
      values.push_back(run * 1000);
    }
  }
  expected += "]";
  EXPECT_EQ(render(values), expected);

  std::vector<char> buffer(expected.size() + LIST_ITEM_BYTES);
  char* out = buffer.data();
  ListItems items;
  *out++ = '[';
  for (std::size_t i = 0; i < values.size();) {
    std::size_t run = 1;
    while (i + run < values.size() && values[i + run] == values[i]) ++run;
    out = append_list_item(out, items, values[i]);
    out = append_list_repeats(out, items, run - 1);
    i += run;
  }
  *out++ = ']';
  EXPECT_EQ(std::string(buffer.data(), out), expected);
}

// Standard output that fails at its `fail_at`-th write.
class FailingOutput final : public platform::PlatformWrapper {
 public:
  FailingOutput(platform::Platform& target, int fail_at)
      : PlatformWrapper(target), left_(fail_at) {}
  platform::Result<void> write_stdout(std::string_view bytes) override {
    if (--left_ == 0) return platform::OsError{28, false};
    return PlatformWrapper::write_stdout(bytes);
  }

 private:
  int left_;
};

// The items of `values` after `before` (streaks of a value), as one thread writes them or, with
// `threads`, as write_list_items_in_parallel does; and then one more item, which shows the state
// the items were left in. Standard output fails at its `fail_at`-th write, if set.
std::string write_items(const NumberList& before, const NumberList& values, std::size_t threads,
                        int fail_at = 0) {
  MemoryWorld world;
  world.processors = threads;
  MemoryOutcome outcome;
  MemoryPlatform memory(world, outcome);
  FailingOutput output(memory, fail_at);
  Console console(output);
  ListItems items;
  for (std::uint32_t value : before) write_list_streak(console, items, value, 1);
  platform::ThreadTeam team(output, threads);
  if (threads == 0)
    write_list_items(console, items, values);
  else
    write_list_items_in_parallel(console, items, values, team);
  if (!values.empty() || !before.empty()) write_list_streak(console, items, items.value, 1);
  console.flush();
  return outcome.output;
}

// Lists in file order, as before a bad token: small values (below 10000, which take their own
// path), equal ones in a row, short and long streaks, and large values among them, long enough to
// fill the console's buffer many times, with and without items before them. The items are plain
// decimals, and the state they are left in gives the next item.
TEST(ListItems, WriteListsInFileOrderAsPlainDecimals) {
  std::mt19937 random(800);
  for (const NumberList& before : {NumberList{}, NumberList{9999}, NumberList{65536, 7}}) {
    NumberList values;
    while (values.size() < 300000) {
      const unsigned kind = random() % 100;
      const std::uint32_t value = kind < 80   ? random() % 10000
                                  : kind < 90 ? random() >> (random() % 32)
                                              : random() % 10;
      const std::size_t copies = kind == 0 ? 65 + random() % 200 : kind < 5 ? 1 + random() % 3 : 1;
      values.insert(values.end(), copies, value);
    }
    // A large value repeated (its item made for the copy), then small ones: the item left is
    // theirs.
    values.insert(values.end(), {70000, 70000, 7, 8});
    std::string expected;
    NumberList all = before;
    all.insert(all.end(), values.begin(), values.end());
    for (std::uint32_t value : all)
      expected += (expected.empty() ? "" : ", ") + std::to_string(value);
    expected += ", " + std::to_string(values.back());
    EXPECT_TRUE(write_items(before, values, 0) == expected) << before.size() << " before";
  }
}

// Lists around the lengths the threads cut into sections, with and without items before them,
// with streaks of one value across the cuts and values of every length: the threads write the
// bytes one thread writes.
TEST(ListItemsInParallel, WriteWhatOneThreadWrites) {
  std::mt19937 random(16384);
  constexpr std::size_t SECTION = LIST_SECTION_VALUES;
  for (std::size_t size :
       {std::size_t{0}, std::size_t{1}, SECTION - 1, SECTION, SECTION + 1, 5 * SECTION + 77}) {
    NumberList values(size);
    for (std::uint32_t& value : values) value = random() >> (random() % 32);
    // A streak of one value across the first cut, and a long one across the next.
    for (std::size_t i = SECTION - 40; i < std::min(size, SECTION + 40); ++i) values[i] = 70000;
    for (std::size_t i = 2 * SECTION - 3000; i < std::min(size, 3 * SECTION + 5); ++i)
      values[i] = 4294967295U;
    std::sort(values.begin(), values.end());
    for (const NumberList& before : {NumberList{}, NumberList{3, 3, 65535}}) {
      const std::string expected = write_items(before, values, 0);
      for (std::size_t threads : {1U, 2U, 7U}) {
        EXPECT_TRUE(write_items(before, values, threads) == expected)
            << size << " values, " << before.size() << " before, " << threads << " threads";
      }
    }
  }
}

// Pieces of values in memory, of which the one at `fails_at` cannot be had (the pieces after it
// can, as when a piece of a file read again has changed).
class SomePieces final : public NumberSections {
 public:
  SomePieces(std::vector<NumberList> pieces, std::size_t fails_at)
      : pieces_(std::move(pieces)), fails_at_(fails_at) {}
  std::size_t sections() const override { return pieces_.size(); }
  std::size_t most_values() const override {
    std::size_t most = 0;
    for (const NumberList& piece : pieces_) most = std::max(most, piece.size());
    return most;
  }
  std::size_t most_text_bytes() const override { return 0; }
  bool ready(std::size_t) override { return true; }
  bool take(std::size_t k, std::size_t, std::span<const std::uint32_t>& values) override {
    if (k == fails_at_) return false;
    values = pieces_[k];
    return true;
  }

 private:
  std::vector<NumberList> pieces_;
  std::size_t fails_at_;
};

// Pieces of every size, empty ones first and among them, with values of every length, and items
// before them or none: on any number of threads, the items are those one thread writes of the
// values of every piece up to the first that cannot be had, and the state they are left in gives
// the next item.
TEST(ListItemsInParallel, WriteThePiecesUpToTheFirstThatCannotBeHad) {
  std::mt19937 random(131072);
  std::vector<NumberList> pieces(12);
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    if (k == 0 || k == 4 || k == 5) continue;  // empty
    pieces[k].resize(random() % 70000);
    for (std::uint32_t& value : pieces[k]) value = random() >> (random() % 32);
  }
  for (std::size_t fails_at : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{6},
                               std::size_t{11}, pieces.size()}) {
    NumberList values;
    for (std::size_t k = 0; k < fails_at; ++k)
      values.insert(values.end(), pieces[k].begin(), pieces[k].end());
    for (const NumberList& before : {NumberList{}, NumberList{3}}) {
      const std::string expected = write_items(before, values, 0);
      for (std::size_t threads : {1U, 2U, 7U}) {
        MemoryWorld world;
        world.processors = threads;
        MemoryOutcome outcome;
        MemoryPlatform memory(world, outcome);
        Console console(memory);
        ListItems items;
        for (std::uint32_t value : before) write_list_streak(console, items, value, 1);
        platform::ThreadTeam team(memory, threads);
        SomePieces some(pieces, fails_at);
        write_list_items_in_parallel(console, items, some, threads, team);
        if (items.started) write_list_streak(console, items, items.value, 1);
        console.flush();
        EXPECT_TRUE(outcome.output == expected)
            << "up to piece " << fails_at << ", " << before.size() << " before, " << threads
            << " threads";
      }
    }
  }
}

// Sections of 1000 values, of which the first that the writer's one helper takes (and which the
// writer's first take waits for) is held: until the writer has taken every section whose buffer
// is free meanwhile (up to the held one's and the buffers less one), and then for 100 ms more, in
// which it must take no other. Each take checks that the section that used its buffer before was
// taken. A wait for the other thread gives up after 20 s, far longer than any system takes to wake
// a thread.
class HeldPieces final : public NumberSections {
 public:
  HeldPieces(std::size_t sections, std::size_t buffers) : buffers_(buffers), taken_(sections) {
    for (std::size_t k = 0; k < sections; ++k)
      for (std::uint32_t i = 0; i < 1000; ++i)
        values_.push_back(static_cast<std::uint32_t>(k * 1000 + i));
  }
  std::size_t sections() const override { return taken_.size(); }
  std::size_t most_values() const override { return 1000; }
  std::size_t most_text_bytes() const override { return 0; }
  bool ready(std::size_t) override { return true; }
  bool take(std::size_t k, std::size_t member, std::span<const std::uint32_t>& values) override {
    std::unique_lock<std::mutex> hold(lock_);
    if (k >= buffers_ && taken_[k - buffers_] == Taken::Not) took_busy_buffer = true;
    taken_[k] = member == 0 ? Taken::ByWriter : Taken::ByHelper;
    changed_.notify_all();
    // The writer waits for the helper to take its first section, which is then 0 or 1.
    if (member == 0)
      helper_began =
          changed_.wait_for(hold, std::chrono::seconds(20), [&] { return held_ != NONE; });
    if (member != 0 && held_ == NONE) {
      held_ = k;
      const std::size_t last_free = k + buffers_ - 1;
      writer_went_ahead = changed_.wait_for(hold, std::chrono::seconds(20), [&] {
        return last_free < taken_.size() && taken_[last_free] != Taken::Not;
      });
      changed_.wait_for(hold, std::chrono::milliseconds(100), [&] { return took_busy_buffer; });
      for (std::size_t j = k + 1; j <= last_free; ++j)
        writer_went_ahead = writer_went_ahead && taken_[j] == Taken::ByWriter;
    }
    values = std::span<const std::uint32_t>(values_).subspan(k * 1000, 1000);
    return true;
  }
  bool helper_began = false;       // before the writer's first section was formatted
  bool writer_went_ahead = false;  // the writer took every section up to the last free one
  bool took_busy_buffer = false;   // a section taken before the last one in its buffer

 private:
  static constexpr std::size_t NONE = ~std::size_t{0};
  enum class Taken { Not, ByWriter, ByHelper };
  std::mutex lock_;
  std::condition_variable changed_;
  std::size_t buffers_;
  std::size_t held_ = NONE;
  std::vector<Taken> taken_;
  NumberList values_;
};

// While its one helper formats a section, the writer formats the sections after it rather than
// wait, but only into buffers whose sections it has written: the bytes are those one thread writes.
TEST(ListItemsInParallel, FormatAheadOnlyIntoBuffersAlreadyWritten) {
  MemoryWorld world;
  world.processors = 2;
  MemoryOutcome outcome;
  MemoryPlatform memory(world, outcome);
  Console console(memory);
  platform::ThreadTeam team(memory, 2);
  HeldPieces probe(1, 1);
  const std::size_t buffers = list_buffers(probe, 2);
  HeldPieces pieces(buffers + 10, buffers);
  // On a thread of its own, given a minute: a writer that formats into a buffer still in use can
  // lose track of its turns and wait for ever.
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
  std::thread writer([&] {
    ListItems items;
    write_list_items_in_parallel(console, items, pieces, 2, team);
    console.flush();
    const std::lock_guard<std::mutex> hold(lock);
    done = true;
    ended.notify_all();
  });
  {
    std::unique_lock<std::mutex> hold(lock);
    if (!ended.wait_for(hold, std::chrono::minutes(1), [&] { return done; })) {
      std::fprintf(stderr, "the list's writer still waits after a minute\n");
      std::_Exit(1);
    }
  }
  writer.join();
  NumberList all(1000 * (buffers + 10));
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint32_t>(i);
  EXPECT_TRUE(outcome.output == write_items({}, all, 0).substr(0, outcome.output.size()));
  EXPECT_TRUE(pieces.helper_began);
  EXPECT_TRUE(pieces.writer_went_ahead);
  EXPECT_FALSE(pieces.took_busy_buffer);
}

// Standard output that fails part-way: the threads stop and the call returns, with what was
// written before the failure the start of the list.
TEST(ListItemsInParallel, StopWhenTheOutputFails) {
  NumberList values(40 * LIST_SECTION_VALUES);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<std::uint32_t>(i * 1000);
  const std::string whole = write_items({}, values, 0);
  for (int fail_at : {1, 2, 5, 39}) {
    const std::string written = write_items({}, values, 4, fail_at);
    EXPECT_LT(written.size(), whole.size()) << fail_at;
    EXPECT_EQ(whole.compare(0, written.size(), written), 0) << fail_at;
  }
}

}  // namespace
