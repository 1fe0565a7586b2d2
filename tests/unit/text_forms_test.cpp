/*
 * Checks is_white_space against a written-out list over the whole code point range, and
 * trim_white_space on UTF-8 byte strings, including empty and all-white ones; the two tests share
 * no state.
 */
#include "base/text_forms.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace verdeel;  // the program under test

namespace {

TEST(IsWhiteSpace, HoldsForExactlyTheTwentyFiveCharacters) {
  const std::vector<char32_t> white = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                                       0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
                                       0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028,
                                       0x2029, 0x202F, 0x205F, 0x3000};
  ASSERT_EQ(white.size(), 25U);
  std::size_t found = 0;
  // Surrogates are passed in too, so the function must answer false for values that are no
  // characters.
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    bool expected = std::find(white.begin(), white.end(), c) != white.end();
    EXPECT_EQ(is_white_space(c), expected) << std::hex << "U+" << static_cast<unsigned>(c);
    found += is_white_space(c);
  }
  // Catches a repeated entry in the list: with one value twice, its size is still 25 but only 24
  // code points match.
  EXPECT_EQ(found, 25U);
  // The look-alikes: Mongolian vowel separator, zero width space, byte-order mark.
  EXPECT_FALSE(is_white_space(0x180E));
  EXPECT_FALSE(is_white_space(0x200B));
  EXPECT_FALSE(is_white_space(0xFEFF));
}

TEST(TrimWhiteSpace, RemovesWhiteSpaceAtBothEndsOnly) {
  // Literals are split after a hex escape because it takes in every hex digit that follows:
  // "\xa012" would be one escape, too large for a char.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {" 4 ", "4"},
      {"4\r\n", "4"},
      {"\t+4\n", "+4"},
      {"3 4\n", "3 4"},
      {"", ""},
      {" \r\n", ""},
      {"\xc2\xa0"
       "12\xe3\x80\x80",
       "12"},  // no-break and ideographic space
      {"\xe2\x80\x8b"
       "5\xe2\x80\x8b",
       "\xe2\x80\x8b"
       "5\xe2\x80\x8b"},  // zero width space is not white
  };
  for (const auto& [text, trimmed] : cases) EXPECT_EQ(trim_white_space(text), trimmed) << text;
}

}  // namespace
