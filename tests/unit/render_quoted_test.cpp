#include "dialogue/render_quoted.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

#include "base/utf8.h"
#include "dialogue/unicode_tables.h"

using namespace verdeel;  // the program under test

namespace {

using namespace std::string_literals;

struct QuoteCase {
  std::string name;
  std::string echoed;
};

TEST(RenderQuoted, EscapesWhatWouldNotShowAsItself) {
  const QuoteCase cases[] = {
      {"getallen.txt", "\"getallen.txt\""},
      {"", "\"\""},
      {"C:\\data\\g.txt", "\"C:\\\\data\\\\g.txt\""},
      {"a\"b", "\"a\\\"b\""},
      {"a\0b"s, "\"a\\0b\""},
      {"a\tb\r\n", "\"a\\tb\\r\\n\""},
      {"it's ", "\"it's \""},                      // single quote and trailing space stay
      {"g\xc3\xa9tallen", "\"g\xc3\xa9tallen\""},  // non-ASCII letters as themselves
      {"\xe6\x95\xb0.txt", "\"\xe6\x95\xb0.txt\""},
      {"e\xcc\x81.txt", "\"e\\u{301}.txt\""},  // combining acute (Grapheme_Extend)
      {"\xcc\x81x", "\"\\u{301}x\""},          // ... also at the start
      {"a\xe2\x80\x8c"
       "b",
       "\"a\\u{200c}b\""},              // ZWNJ: Grapheme_Extend, and Cf
      {"\x1b[31m", "\"\\u{1b}[31m\""},  // a terminal escape (Cc)
      {"\x7f", "\"\\u{7f}\""},
      {"\xc2\x85", "\"\\u{85}\""},                   // next line (Cc)
      {"\xc2\xa0", "\"\\u{a0}\""},                   // no-break space (Zs)
      {"\xe3\x80\x80", "\"\\u{3000}\""},             // ideographic space (Zs)
      {"\xe2\x80\xa8", "\"\\u{2028}\""},             // line separator (Zl)
      {"\xe2\x80\xa9", "\"\\u{2029}\""},             // paragraph separator (Zp)
      {"\xef\xbb\xbf", "\"\\u{feff}\""},             // byte-order mark (Cf)
      {"\xc2\xad", "\"\\u{ad}\""},                   // soft hyphen (Cf)
      {"\xee\x80\x80", "\"\\u{e000}\""},             // private use (Co)
      {"\xf3\xb0\x80\x80", "\"\\u{f0000}\""},        // supplementary private use (Co)
      {"\xcd\xb8", "\"\\u{378}\""},                  // unassigned (Cn)
      {"\xf0\x9f\xab\xb8", "\"\\u{1faf8}\""},        // unassigned in 14.0
      {"\xf4\x8f\xbf\xbf", "\"\\u{10ffff}\""},       // noncharacter (Cn)
      {"\xf0\x9f\xab\xb0", "\"\xf0\x9f\xab\xb0\""},  // assigned in 14.0: shown
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},  // emoji: shown
      // The ends of the tables.
      {"\xf0\xaf\xa8\x9d", "\"\xf0\xaf\xa8\x9d\""},  // U+2FA1D, the last compatibility ideograph
      {"\xf0\xaf\xa8\x9e", "\"\\u{2fa1e}\""},        // unassigned after it
      {"\xf0\xb1\x8d\x8a", "\"\xf0\xb1\x8d\x8a\""},  // U+3134A, the last assigned letter
      {"\xf0\xb1\x8d\x8b", "\"\\u{3134b}\""},        // unassigned after it
      {"\xf3\xa0\x80\x81", "\"\\u{e0001}\""},        // language tag (Cf)
      {"\xf3\xa0\x80\xa0", "\"\\u{e0020}\""},        // the first tag character (Grapheme_Extend)
      {"\xf3\xa0\x81\xbf", "\"\\u{e007f}\""},
      {"a\xf3\xa0\x84\x80", "\"a\\u{e0100}\""},  // the last Grapheme_Extend range, first
      {"a\xf3\xa0\x87\xaf", "\"a\\u{e01ef}\""},  // ... and last
      {"\xf3\xa0\x87\xb0", "\"\\u{e01f0}\""},    // unassigned after it
      {"\xf4\x8f\xbf\xbd", "\"\\u{10fffd}\""},   // the last private use character (Co)
  };
  for (const QuoteCase& c : cases) EXPECT_EQ(render_quoted(c.name), c.echoed) << c.echoed;
}

// Every range of the generated tables at both its edges, and the characters just outside it: a
// character is escaped exactly when it lies in a range of either table, as a plain walk through
// the tables (not the echo's search) finds.
struct Table {
  const CodePointRange* ranges;
  std::size_t count;
};
const Table TABLES[] = {{GRAPHEME_EXTEND, GRAPHEME_EXTEND_COUNT}, {HIDDEN, HIDDEN_COUNT}};

bool in_a_table(char32_t c) {
  for (const Table& table : TABLES)
    for (std::size_t i = 0; i < table.count; ++i)
      if (table.ranges[i].first <= c && c <= table.ranges[i].last) return true;
  return false;
}

std::string echo_of(char32_t c) {
  static const std::pair<char32_t, const char*> SHORT_ESCAPES[] = {{U'\0', "\\0"}, {U'\t', "\\t"},
                                                                   {U'\n', "\\n"}, {U'\r', "\\r"},
                                                                   {U'"', "\\\""}, {U'\\', "\\\\"}};
  for (const auto& [special, escape] : SHORT_ESCAPES)
    if (c == special) return std::string("\"") + escape + "\"";
  std::string text;
  append_utf8(text, c);
  if (!in_a_table(c)) return "\"" + text + "\"";
  char hex[16];
  std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(c));
  return std::string("\"\\u{") + hex + "}\"";
}

TEST(RenderQuoted, EscapesEveryRangeOfTheTablesToItsEdges) {
  std::size_t checked = 0;
  for (const Table& table : TABLES) {
    for (std::size_t i = 0; i < table.count; ++i) {
      const CodePointRange& range = table.ranges[i];
      for (char32_t c :
           {char32_t(range.first - 1), range.first, range.last, char32_t(range.last + 1)}) {
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) continue;  // not UTF-8
        std::string name;
        append_utf8(name, c);
        EXPECT_EQ(render_quoted(name), echo_of(c)) << std::hex << "U+" << static_cast<unsigned>(c);
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 4 * (GRAPHEME_EXTEND_COUNT + HIDDEN_COUNT) - 16);
}

}  // namespace
