#include "platform/console_output.h"

#include <gtest/gtest.h>

#include <string>

using namespace verdeel;  // the program under test

namespace {

// A character of each length at the end of a write, whole or cut off after each of its bytes: a
// cut-off one waits, whatever came before it.
TEST(WholeCharacters, HoldsBackACharacterCutOffAtTheEnd) {
  for (const std::string character : {"a", "\u00e9", "\u0800", "\U00010330"}) {
    for (const std::string before : {"", "ab", "\U000203ff"}) {
      EXPECT_EQ(whole_characters(before + character), before.size() + character.size())
          << before << character;
      for (std::size_t cut = 1; cut < character.size(); ++cut)
        EXPECT_EQ(whole_characters(before + character.substr(0, cut)), before.size())
            << before << " and " << cut << " of " << character.size() << " bytes";
    }
  }
}

// What is not UTF-8 goes as it is, for the conversion to replace: stray continuation bytes, a
// byte that begins nothing.
TEST(WholeCharacters, PassesOnWhatIsNotUtf8) {
  EXPECT_EQ(whole_characters(""), 0U);
  EXPECT_EQ(whole_characters("a\x80\x80\x80\x80"), 5U);
  EXPECT_EQ(whole_characters("a\xff"), 2U);
}

}  // namespace
