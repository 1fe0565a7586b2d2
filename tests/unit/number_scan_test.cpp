#include "numbers/scan/number_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "kernels/test_kernels.h"
#include "numbers/scan/block_scan.h"

using namespace verdeel;  // the program under test

namespace {

using namespace std::string_literals;

// Every test of the scanner runs once with each block kernel, the emulated ones included, and is
// named for it; one that cannot run here is skipped, and says why.
class ScanNumbers : public testing::TestWithParam<TestKernel> {
 protected:
  void SetUp() override {
    if (!GetParam().missing.empty())
      GTEST_SKIP() << GetParam().kernel.name << ": " << GetParam().missing;
    widest_ = block_scan();
    use_block_kernel(GetParam().kernel);
  }
  void TearDown() override {
    if (widest_ != nullptr) use_block_kernel({"widest", widest_, nullptr});
  }

 private:
  BlockScan widest_ = nullptr;
};

}  // namespace

void PrintTo(const TestKernel& kernel, std::ostream* out) { *out << kernel.kernel.name; }

namespace {

INSTANTIATE_TEST_SUITE_P(EachKernel, ScanNumbers, testing::ValuesIn(test_kernels()),
                         [](const testing::TestParamInfo<TestKernel>& info) {
                           return std::string(info.param.kernel.name);
                         });

struct ScanCase {
  std::string text;
  NumberList values;  // the values accepted before any failure
  ParseFailure failure;
  std::string bad_token;
};

TEST_P(ScanNumbers, SplitsOnWhiteSpaceAndStopsAtTheFirstBadToken) {
  const ScanCase cases[] = {
      {"6 1 5 2 4 3", {6, 1, 5, 2, 4, 3}, ParseFailure::None, ""},
      {"12 7\n3\t9\r\n", {12, 7, 3, 9}, ParseFailure::None, ""},
      {"", {}, ParseFailure::None, ""},
      {" \t\r\n\v\f ", {}, ParseFailure::None, ""},
      {"\n\n1\r\r2\r\n\r\n3\n", {1, 2, 3}, ParseFailure::None, ""},
      {"1\xc2\xa0"
       "2\xe3\x80\x80"
       "3\xc2\x85"
       "4\xe2\x80\xa8"
       "5\xe1\x9a\x80"
       "6",
       {1, 2, 3, 4, 5, 6},
       ParseFailure::None,
       ""},
      {"\xe2\x80\x80\xe2\x80\x8a"
       "7\xe2\x80\xaf\xe2\x81\x9f",
       {7},
       ParseFailure::None,
       ""},
      {"+5 007 0 4294967295", {5, 7, 0, 4294967295U}, ParseFailure::None, ""},
      {"1 2 x 4", {1, 2}, ParseFailure::InvalidDigit, "x"},
      {"1 2 4294967296 x", {1, 2}, ParseFailure::PosOverflow, "4294967296"},
      {"-5", {}, ParseFailure::InvalidDigit, "-5"},
      {"1,2,3", {}, ParseFailure::InvalidDigit, "1,2,3"},
      {"\xef\xbb\xbf"
       "1 2",
       {},
       ParseFailure::InvalidDigit,
       "\xef\xbb\xbf"
       "1"},
      {"1\xe2\x80\x8b"
       "2 3",
       {},
       ParseFailure::InvalidDigit,
       "1\xe2\x80\x8b"
       "2"},  // zero width space joins
      {"9 1\xe1\xa0\x8e"
       "2",
       {9},
       ParseFailure::InvalidDigit,
       "1\xe1\xa0\x8e"
       "2"},  // so does U+180E
      {"1\0"
       "2\0"s,
       {},
       ParseFailure::InvalidDigit,
       "1\0"
       "2\0"s},
      {"3 + 4", {3}, ParseFailure::InvalidDigit, "+"},
      // A byte that starts no well-formed character is no white space: it makes a bad token.
      {"1 \xff 2", {1}, ParseFailure::InvalidDigit, "\xff"},
      {"12\x80 3", {}, ParseFailure::InvalidDigit, "12\x80"},
      {"4\xe3\x80 5", {}, ParseFailure::InvalidDigit, "4\xe3\x80"},
      {"6\xc0\xa0"
       "7",
       {},
       ParseFailure::InvalidDigit,
       "6\xc0\xa0"
       "7"},  // a space written too long
  };
  for (const ScanCase& c : cases) {
    NumberList numbers;
    NumberScan scan = scan_numbers(c.text, true, numbers);
    EXPECT_EQ(numbers, c.values) << testing::PrintToString(c.text);
    EXPECT_EQ(scan.failure, c.failure) << testing::PrintToString(c.text);
    EXPECT_EQ(scan.bad_token, c.bad_token) << testing::PrintToString(c.text);
  }
}

// The rules in their plainest form: split on white space character by character, parse each
// token with parse_unsigned.
NumberScan plain_scan(std::string_view text, NumberList& numbers) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    DecodedChar c = decode_utf8(text, pos);
    if (is_white_space(c.code_point)) {
      pos += c.length;
      continue;
    }
    std::size_t end = pos;
    while (end < text.size() && !is_white_space(decode_utf8(text, end).code_point))
      end += decode_utf8(text, end).length;
    std::string_view token = text.substr(pos, end - pos);
    ParsedNumber number = parse_unsigned(token, 32);
    if (number.failure != ParseFailure::None) return {number.failure, token, pos};
    numbers.push_back(static_cast<std::uint32_t>(number.value));
    pos = end;
  }
  return {ParseFailure::None, {}, text.size()};
}

// Scans `text` whole, and again by the plain rules: the same values, failure and bad token.
testing::AssertionResult scans_as_the_plain_rules_say(const std::string& text) {
  NumberList got;
  NumberList expected;
  const NumberScan scan = scan_numbers(text, true, got);
  const NumberScan plain = plain_scan(text, expected);
  if (got == expected && scan.failure == plain.failure && scan.bad_token == plain.bad_token)
    return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << "scanning " << testing::PrintToString(text) << " gave " << testing::PrintToString(got)
         << " and bad token " << testing::PrintToString(std::string(scan.bad_token))
         << ", the plain rules " << testing::PrintToString(expected) << " and "
         << testing::PrintToString(std::string(plain.bad_token));
}

// Random texts, long enough for the block path, mostly digits and white space with now and then
// a character that sends the scan off its fast paths.
TEST_P(ScanNumbers, AgreesWithThePlainRulesOnRandomTexts) {
  const std::string pieces[] = {
      "0", "1", "2",           "3", "4", "5",  "6",    "7",  "8",  "9",        "0",
      "5", "7", " ",           " ", " ", "\n", "\r\n", "\t", "  ", "\xc2\xa0", "\xe3\x80\x80",
      "+", "x", "\xe2\x80\x8b"};
  std::mt19937 random(64);
  for (int round = 0; round < 3000; ++round) {
    // Rare characters only in some texts, so that many texts hold numbers alone.
    const std::size_t alphabet = round % 3 == 0 ? std::size(pieces) : 20;
    std::uniform_int_distribution<std::size_t> pick(0, alphabet - 1);
    std::string text;
    const std::size_t length = random() % 400;
    while (text.size() < length) text += pieces[pick(random)];
    ASSERT_TRUE(scans_as_the_plain_rules_say(text));
  }
}

// The block path takes 64 bytes of ASCII digits and white space at once. Characters right next to
// those ranges, and tokens too long for it (11 to 21 digits, some of them wrapping in 64 bits),
// at every offset in a text long enough for it, must come out as the plain rules say.
TEST_P(ScanNumbers, BlockPathKeepsToThePlainRulesAtTheEdgesOfItsRanges) {
  const std::string middles[] = {
      "12/3",
      "12:3",
      "/5",
      ":5",
      "5/",
      "5:",
      "1\x08"
      "2",
      "1\x0e"
      "2",
      "1\x1f"
      "2",
      "1!2",
      "!",
      "\x08",
      "\x0e",
      "\x1f",
      "\x7f",
      "1\x7f",
      "4294967295",
      "4294967296",
      "04294967295",
      "00000000001",
      "12345678901",
      "99999999999",
      "000000000000000000042",
      // Digits beyond the last sixteen that make a small tail too large.
      "10000000000000042",
      "90000000000000000000000042",
      "0000000000000004294967295",
      "18446744073709551615",
      "18446744073709551616",
      "18446744073709551617",
      "184467440737095516160",
      "36893488147419103232",
  };
  std::string filler;
  for (int i = 0; i < 48; ++i) filler += std::to_string(i % 10) + (i % 5 == 0 ? "\n" : " ");
  for (const std::string& middle : middles) {
    for (std::size_t offset = 0; offset <= 80; ++offset) {
      const std::string text = filler.substr(0, offset) + " " + middle + " " + filler;
      ASSERT_TRUE(scans_as_the_plain_rules_say(text));
    }
  }
}

// The white space beyond ASCII, and the characters next to it that are none, which the x86-64
// kernels tell apart byte by byte.
const char* const WIDE_SPACES[] = {"\xc2\x85",     "\xc2\xa0",     "\xe1\x9a\x80", "\xe2\x80\x80",
                                   "\xe2\x80\x81", "\xe2\x80\x82", "\xe2\x80\x83", "\xe2\x80\x84",
                                   "\xe2\x80\x85", "\xe2\x80\x86", "\xe2\x80\x87", "\xe2\x80\x88",
                                   "\xe2\x80\x89", "\xe2\x80\x8a", "\xe2\x80\xa8", "\xe2\x80\xa9",
                                   "\xe2\x80\xaf", "\xe2\x81\x9f", "\xe3\x80\x80"};
const char* const NEAR_WIDE_SPACES[] = {
    "\xc2\x84",     "\xc2\x86",     "\xc2\x9f",     "\xc2\xa1",     "\xe1\x9a\x81", "\xe1\x9b\x80",
    "\xe2\x80\x8b", "\xe2\x80\xa7", "\xe2\x80\xaa", "\xe2\x80\xae", "\xe2\x80\xb0", "\xe2\x81\x9e",
    "\xe2\x81\xa0", "\xe2\x82\x80", "\xe3\x80\x81", "\xe3\x81\x80", "\xe4\x80\x80", "\xe3\x80",
    "\xe2\x80",     "\xc2",         "\x80\x80",     "\xa0"};

// Each of them between digits, alone, doubled and beside ASCII white space, at every offset from
// the start of the block path's text: so cut by a block's edge at every byte too.
TEST_P(ScanNumbers, BlockPathTakesWhiteSpaceBeyondAsciiAsThePlainRulesDo) {
  std::vector<std::string> characters(std::begin(WIDE_SPACES), std::end(WIDE_SPACES));
  characters.insert(characters.end(), std::begin(NEAR_WIDE_SPACES), std::end(NEAR_WIDE_SPACES));
  std::vector<std::string> middles;
  for (const std::string& c : characters)
    middles.insert(middles.end(),
                   {"12" + c + "345", c, c + c + "7" + c, " " + c + " 8 ", "4294967295" + c + "6"});
  std::string filler;
  for (int i = 0; i < 48; ++i) filler += std::to_string(i * 37 % 1000) + (i % 5 == 0 ? "\n" : " ");
  for (const std::string& middle : middles) {
    for (std::size_t offset = 0; offset <= 80; ++offset) {
      const std::string text = filler.substr(0, offset) + middle + " " + filler;
      ASSERT_TRUE(scans_as_the_plain_rules_say(text));
    }
  }
}

// A text scanned in two pieces gives what it gives whole: the first piece leaves a token it
// reaches the end with for the second.
TEST_P(ScanNumbers, PiecesJoinUp) {
  std::string text;
  for (int i = 0; i < 300; ++i)
    text += std::to_string(i * 7919 % 100003) + (i % 7 == 0 ? "\xe3\x80\x80" : " ");
  NumberList whole;
  scan_numbers(text, true, whole);
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    if (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
      continue;  // inside a character
    NumberList numbers;
    NumberScan first = scan_numbers(std::string_view(text).substr(0, cut), false, numbers);
    ASSERT_EQ(first.failure, ParseFailure::None);
    scan_numbers(std::string_view(text).substr(first.consumed), true, numbers);
    ASSERT_EQ(numbers, whole) << "cut at " << cut;
  }
}

}  // namespace
