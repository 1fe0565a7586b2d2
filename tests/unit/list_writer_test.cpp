#include "dialogue/list_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "dialogue/console.h"
#include "dialogue/list_in_parallel.h"
#include "memory_platform.h"
#include "numbers/number_pieces.h"
#include "numbers/numbers.h"
#include "platform/platform_wrapper.h"

#include <span>
#include <string>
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
class SomePieces final : public NumberPieces {
 public:
  SomePieces(std::vector<NumberList> pieces, std::size_t fails_at)
      : pieces_(std::move(pieces)), fails_at_(fails_at) {}
  std::size_t pieces() const override { return pieces_.size(); }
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
