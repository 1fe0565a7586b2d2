#include "dialogue/list_writer.h"

#include <gtest/gtest.h>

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

}  // namespace
