// A unit test that is wrong on purpose, by one byte: CTest must see it fail.
#include <gtest/gtest.h>

#include <string>

#include "base/text_forms.h"
#include "numbers/scan/number_text.h"

using namespace verdeel;  // the program under test

TEST(Runner, ReportsAWrongResult) {
  std::string text;
  append_decimal(text, 632);
  EXPECT_EQ(text, "632 ");
}
