#include "platform/console_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace verdeel;  // the program under test

namespace {

// What a run of console reads hands out, and whether the input ended: the typed text as UTF-8,
// "|" between the reads, then "<end>" or "<invalid>" where the reads stopped.
std::string typed(const std::vector<std::u16string>& reads) {
  ConsoleInput input;
  std::string out;
  for (const std::u16string& read : reads) {
    switch (take_console_read(input, read.data(), read.size())) {
      case ConsoleTake::End: return out + "<end>";
      case ConsoleTake::Invalid: return out + "<invalid>";
      case ConsoleTake::Text: out += input.ready + "|"; break;
    }
  }
  return out;
}

TEST(ConsoleInput, EndsAtCtrlZOnlyAtTheStartOfALine) {
  const std::u16string long_line(8192, u'n');  // one console read, without its line end
  const struct {
    std::vector<std::u16string> reads;
    std::string handed_out;
  } cases[] = {
      {{u"g.txt\r\n"}, "g.txt\r\n|"},
      {{u"\x1a\r\n"}, "<end>"},
      {{u""}, "<end>"},
      {{u"2\r\n", u"\x1a\r\n", u"more\r\n"}, "2\r\n|<end>"},
      {{u"a\x1a"
        u"b\r\n"},
       "a\x1a"
       "b\r\n|"},
      // A line longer than one read: Ctrl+Z at the start of the next read is inside the line.
      {{long_line, u"\x1ax\r\n", u"\x1a"}, std::string(8192, 'n') + "|\x1ax\r\n|<end>"},
      {{u"\u00e9\U0001F600\r\n"}, "\xc3\xa9\xf0\x9f\x98\x80\r\n|"},
      // A surrogate pair split between two reads, and a Ctrl+Z after its high half.
      {{u"a\xd83d", u"\xde00\r\n"}, "a|\xf0\x9f\x98\x80\r\n|"},
      {{u"\xd83d", u"\x1a"}, "|<invalid>"},
      {{u"\xde00\r\n"}, "<invalid>"},
  };
  for (const auto& c : cases) EXPECT_EQ(typed(c.reads), c.handed_out) << c.handed_out;
}

}  // namespace
