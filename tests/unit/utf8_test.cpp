#include "base/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

using namespace verdeel;  // the program under test

namespace {

using namespace std::string_literals;

TEST(IsValidUtf8, AcceptsWellFormedText) {
  for (std::string text :
       {""s, "getallen.txt"s, "caf\xc3\xa9"s, "\xe2\x82\xac 12"s, "\xf0\x9f\x98\x80"s,
        "\xf4\x8f\xbf\xbf"s,
        "\xef\xbb\xbf"
        "1 2"s,
        "a\0b"s, "0123456789abcdef\xc3\xa9"s, "\xed\x9f\xbf"s,
        // the first and last character of every length, also right after the eight-byte fast path
        "\xc2\x80"s, "\xdf\xbf"s, "\xe0\xa0\x80"s, "\xef\xbf\xbf"s, "\xf0\x90\x80\x80"s,
        "\xf4\x8f\xbf\xbf"s,
        "12345678\xc2\x80 \xdf\xbf 12345678\xe0\xa0\x80 \xef\xbf\xbf 1234567\xf0\x90\x80\x80"s,
        "\xee\x80\x80"s})
    EXPECT_TRUE(is_valid_utf8(text)) << text;
}

TEST(IsValidUtf8, RejectsMalformedText) {
  for (std::string text : {
           "\x80"s,        // stray continuation byte
           "\xc3"s,        // truncated two-byte sequence
           "ab\xe2\x82"s,  // truncated three-byte sequence at the end
           "\xc0\xaf"s,
           "\xc1\xbf"s,          // overlong two-byte forms
           "\xe0\x80\xaf"s,      // overlong three-byte form
           "\xf0\x80\x80\xaf"s,  // overlong four-byte form
           "\xed\xa0\x80"s,      // surrogate U+D800
           "\xed\xbf\xbf"s,      // surrogate U+DFFF
           "\xf4\x90\x80\x80"s,  // above U+10FFFF
           "\xf5\x80\x80\x80"s,
           "\xff"s,
           "\xfe"s,
           "\xff\xfe"
           "1\0"s,                     // UTF-16 with its byte-order mark
           "0123456789abcde\x80xyz"s,  // the bad byte after the fast path's first block
           "\xc3\x28"s,                // lead byte followed by a non-continuation
           "\xc3\xc3\xa9"s,            // two lead bytes in a row
           "\xe2\xe2\x82\xac"s,
           "\xf0\xf0\x9f\x98\x80"s,
           "\xe0\x9f\xbf"s,      // overlong: U+07FF in three bytes
           "\xf0\x8f\xbf\xbf"s,  // overlong: U+FFFF in four bytes
           "\xc0\x80"s,          // overlong NUL
           "\xff"
           "1234567"s,  // a bad byte, then seven ASCII bytes: one fast-path word
           "\x80"
           "12345678 9"s,
           "12345678\xff"
           "12345678"s,
           "1234567\xed\xa0\x80"
           "12345678"s,  // a surrogate right after the fast path
       })
    EXPECT_FALSE(is_valid_utf8(text)) << testing::PrintToString(text);
}

// What the Windows console's input is turned into: every boundary of the encoding survives a round
// trip through the checker and the decoder, in the bytes the standard gives.
// Texts that end where their memory ends, of every length the word-at-a-time paths cut
// differently: nothing past the end is read (which the sanitizer build shows), and the last
// character counts.
TEST(CheckUtf8, StaysWithinTheText) {
  for (std::size_t length = 0; length <= 100; ++length) {
    for (const char last : {'7', '\xc3'}) {
      std::unique_ptr<char[]> text(new char[length]);
      for (std::size_t i = 0; i < length; ++i)
        text[i] = i + 1 == length ? last : static_cast<char>('0' + i % 10);
      const Utf8Check check = check_utf8(std::string_view(text.get(), length));
      const bool cut = length > 0 && last == '\xc3';
      EXPECT_EQ(check.valid, cut ? length - 1 : length) << length;
      EXPECT_FALSE(check.malformed) << length;
    }
  }
}

TEST(AppendUtf8, EncodesEveryLengthBoundary) {
  const std::pair<char32_t, std::string> cases[] = {
      {0x00, "\0"s},
      {0x7F, "\x7f"s},
      {0x80, "\xc2\x80"s},
      {0x7FF, "\xdf\xbf"s},
      {0x800, "\xe0\xa0\x80"s},
      {0xD7FF, "\xed\x9f\xbf"s},
      {0xE000, "\xee\x80\x80"s},
      {0xFFFF, "\xef\xbf\xbf"s},
      {0x10000, "\xf0\x90\x80\x80"s},
      {0x10FFFF, "\xf4\x8f\xbf\xbf"s},
  };
  for (const auto& [code_point, bytes] : cases) {
    std::string out = "x";
    append_utf8(out, code_point);
    EXPECT_EQ(out, "x" + bytes) << std::hex << static_cast<std::uint32_t>(code_point);
    EXPECT_TRUE(is_valid_utf8(out)) << std::hex << static_cast<std::uint32_t>(code_point);
    DecodedChar decoded = decode_utf8(out, 1);
    EXPECT_EQ(static_cast<std::uint32_t>(decoded.code_point),
              static_cast<std::uint32_t>(code_point));
    EXPECT_EQ(decoded.length, bytes.size()) << std::hex << static_cast<std::uint32_t>(code_point);
  }
}

TEST(DecodeUtf8, ReturnsCodePointAndLength) {
  std::string text = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xff";
  DecodedChar a = decode_utf8(text, 0);
  DecodedChar e = decode_utf8(text, 1);
  DecodedChar euro = decode_utf8(text, 3);
  DecodedChar smile = decode_utf8(text, 6);
  DecodedChar bad = decode_utf8(text, 10);
  EXPECT_EQ(a.code_point, U'a');
  EXPECT_EQ(a.length, 1U);
  EXPECT_EQ(e.code_point, 0xE9U);
  EXPECT_EQ(e.length, 2U);
  EXPECT_EQ(euro.code_point, 0x20ACU);
  EXPECT_EQ(euro.length, 3U);
  EXPECT_EQ(smile.code_point, 0x1F600U);
  EXPECT_EQ(smile.length, 4U);
  EXPECT_EQ(bad.code_point, 0xFFFDU);
  EXPECT_EQ(bad.length, 1U);
}

}  // namespace
