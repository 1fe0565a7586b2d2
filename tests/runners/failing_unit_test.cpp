// A unit test that is wrong on purpose, by one byte: CTest must see it fail.
#include <gtest/gtest.h>

#include "dialogue/text_forms.h"

TEST(Runner, ReportsAWrongResult) {
  const std::uint32_t values[] = {6, 3, 2};
  EXPECT_EQ(render_list(values), "[6, 3, 2 ]");
}
