#include "partitioning/number_scan.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

struct ScanCase {
  std::string text;
  NumberList values;  // the values accepted before any failure
  ParseFailure failure;
  std::string bad_token;
};

TEST(ScanNumbers, SplitsOnWhiteSpaceAndStopsAtTheFirstBadToken) {
  const ScanCase cases[] = {
      {"6 1 5 2 4 3", {6, 1, 5, 2, 4, 3}, ParseFailure::None, ""},
      {"12 7\n3\t9\r\n", {12, 7, 3, 9}, ParseFailure::None, ""},
      {"", {}, ParseFailure::None, ""},
      {" \t\r\n\v\f ", {}, ParseFailure::None, ""},
      {"\n\n1\r\r2\r\n\r\n3\n", {1, 2, 3}, ParseFailure::None, ""},
      {"1\xc2\xa0" "2\xe3\x80\x80" "3\xc2\x85" "4\xe2\x80\xa8" "5\xe1\x9a\x80" "6", {1, 2, 3, 4, 5, 6},
       ParseFailure::None, ""},
      {"\xe2\x80\x80\xe2\x80\x8a" "7\xe2\x80\xaf\xe2\x81\x9f", {7}, ParseFailure::None, ""},
      {"+5 007 0 4294967295", {5, 7, 0, 4294967295u}, ParseFailure::None, ""},
      {"1 2 x 4", {1, 2}, ParseFailure::InvalidDigit, "x"},
      {"1 2 4294967296 x", {1, 2}, ParseFailure::PosOverflow, "4294967296"},
      {"-5", {}, ParseFailure::InvalidDigit, "-5"},
      {"1,2,3", {}, ParseFailure::InvalidDigit, "1,2,3"},
      {"\xef\xbb\xbf" "1 2", {}, ParseFailure::InvalidDigit, "\xef\xbb\xbf" "1"},
      {"1\xe2\x80\x8b" "2 3", {}, ParseFailure::InvalidDigit, "1\xe2\x80\x8b" "2"},   // zero width space joins
      {"9 1\xe1\xa0\x8e" "2", {9}, ParseFailure::InvalidDigit, "1\xe1\xa0\x8e" "2"},   // so does U+180E
      {"1\0" "2\0"s, {}, ParseFailure::InvalidDigit, "1\0" "2\0"s},
      {"3 + 4", {3}, ParseFailure::InvalidDigit, "+"},
  };
  for (const ScanCase& c : cases) {
    NumberList numbers;
    NumberScan scan = scan_numbers(c.text, true, numbers);
    EXPECT_EQ(numbers, c.values) << testing::PrintToString(c.text);
    EXPECT_EQ(scan.failure, c.failure) << testing::PrintToString(c.text);
    EXPECT_EQ(scan.bad_token, c.bad_token) << testing::PrintToString(c.text);
  }
}

}  // namespace
