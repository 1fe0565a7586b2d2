// The text of a number: parsing it by the program's rules, and the messages of a failure.
#include "numbers/scan/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

using namespace verdeel;  // the program under test

namespace {

// Rows of text, width in bits and expected outcome drive one loop over parse_unsigned, and a
// second test fixes the wording that parse_error_text gives for three failures. In a row that
// expects a failure, the value is a placeholder that is not compared.
struct ParseCase {
  std::string_view text;
  int bits;
  ParseFailure failure;
  std::uint64_t value;
};

TEST(ParseUnsigned, FollowsEveryRule) {
  // The first problem from the left decides the failure: at 32 bits "5000000000abc" has passed
  // 4294967295 before the 'a', so it is PosOverflow, while "abc5000000000" stops at its first
  // character. Leading zeros do not count towards the size, and a lone sign is InvalidDigit, not
  // Empty.
  const ParseCase cases[] = {
      {"0", 32, ParseFailure::None, 0},
      {"007", 32, ParseFailure::None, 7},
      {"+7", 32, ParseFailure::None, 7},
      {"4294967295", 32, ParseFailure::None, 4294967295U},
      {"4294967296", 32, ParseFailure::PosOverflow, 0},
      {"0004294967295", 32, ParseFailure::None, 4294967295U},
      {"18446744073709551615", 64, ParseFailure::None, 18446744073709551615U},
      {"18446744073709551616", 64, ParseFailure::PosOverflow, 0},
      {"4294967296", 64, ParseFailure::None, 4294967296U},
      {"", 32, ParseFailure::Empty, 0},
      {"", 64, ParseFailure::Empty, 0},
      {"+", 32, ParseFailure::InvalidDigit, 0},
      {"-", 64, ParseFailure::InvalidDigit, 0},
      {"-7", 32, ParseFailure::InvalidDigit, 0},
      {"-0", 32, ParseFailure::InvalidDigit, 0},
      {"++7", 32, ParseFailure::InvalidDigit, 0},
      {"+-7", 32, ParseFailure::InvalidDigit, 0},
      {" 7", 32, ParseFailure::InvalidDigit, 0},
      {"7 ", 32, ParseFailure::InvalidDigit, 0},
      {"12a", 32, ParseFailure::InvalidDigit, 0},
      {"5000000000abc", 32, ParseFailure::PosOverflow, 0},
      {"abc5000000000", 32, ParseFailure::InvalidDigit, 0},
      {"2.5", 64, ParseFailure::InvalidDigit, 0},
      {"\xd9\xa3", 32, ParseFailure::InvalidDigit, 0},  // an Arabic-Indic digit is no digit here
      {"99999999999999999999x", 64, ParseFailure::PosOverflow, 0},
  };
  for (const ParseCase& c : cases) {
    ParsedNumber got = parse_unsigned(c.text, c.bits);
    // The width belongs in the message because a text can occur at both: "4294967296" overflows at
    // 32 bits and fits at 64.
    EXPECT_EQ(got.failure, c.failure) << '"' << c.text << "\" at " << c.bits << " bits";
    if (c.failure == ParseFailure::None) {
      EXPECT_EQ(got.value, c.value) << c.text;
    }
  }
}

TEST(ParseErrorText, NamesEachFailure) {
  EXPECT_EQ(parse_error_text(ParseFailure::Empty), "cannot parse integer from empty string");
  // Also the message for "-7", since a minus sign counts as an invalid digit.
  EXPECT_EQ(parse_error_text(ParseFailure::InvalidDigit), "invalid digit found in string");
  EXPECT_EQ(parse_error_text(ParseFailure::PosOverflow), "number too large to fit in target type");
}

}  // namespace
