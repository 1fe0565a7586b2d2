/*
 * Feeds pairs of typed name and resolved full path to windows_system_path and compares the name it
 * returns with the expected one. The paths are literal strings, so no file or current folder
 * affects the result.
 */
#include "platform/windows_path.h"

#include <gtest/gtest.h>

#include <string>

using namespace verdeel;  // the program under test

namespace {

// Units above 0xFF would lose their high byte and could make different names compare equal, so the
// cases must stay ASCII.
std::string narrow(const std::u16string& text) { return {text.begin(), text.end()}; }  // ASCII only

struct PathCase {
  const char* what;
  std::u16string name;   // as typed
  std::u16string full;   // as the system resolves it
  std::u16string given;  // to the system
};

TEST(WindowsSystemPath, TakesTheVerbatimFormFromTheClassicLimitOn) {
  const std::u16string deep = u"C:\\" + std::u16string(100, u'd');  // 103 units
  // 103 units, one backslash and CLASSIC_PATH_LIMIT - 104 more make exactly the limit; the 104
  // must follow any change to `deep`.
  const std::u16string at_limit = deep + u"\\" + std::u16string(CLASSIC_PATH_LIMIT - 104, u'n');
  const std::u16string below = at_limit.substr(0, CLASSIC_PATH_LIMIT - 1);
  const std::u16string share = u"\\\\server\\share\\" + std::u16string(300, u'n');
  // The full path's length decides, not the typed one's: "n" stays as typed at 259 units but
  // becomes the prefixed full path at 260.
  const PathCase cases[] = {
      {"short", u"g.txt", deep + u"\\g.txt", u"g.txt"},
      {"259 units", u"n", below, u"n"},
      {"260 units", u"n", at_limit, u"\\\\?\\" + at_limit},
      {"long as typed, short in full", u"a\\" + std::u16string(300, u'x') + u"\\..\\g.txt",
       deep + u"\\a\\g.txt", u"a\\" + std::u16string(300, u'x') + u"\\..\\g.txt"},
      {"the system's full path, as it resolved it", u"X.\\.\\g.txt ", at_limit,
       u"\\\\?\\" + at_limit},
      {"a network path", share, share, u"\\\\?\\UNC\\server\\share\\" + std::u16string(300, u'n')},
      {"verbatim already", u"\\\\?\\" + at_limit, u"\\\\?\\" + at_limit, u"\\\\?\\" + at_limit},
      {"a device", u"a\\CON", u"\\\\.\\CON", u"a\\CON"},
      {"a long device path", u"\\\\.\\" + at_limit, u"\\\\.\\" + at_limit, u"\\\\.\\" + at_limit},
      {"empty", u"", at_limit, u""},
  };
  for (const PathCase& c : cases)
    EXPECT_EQ(narrow(windows_system_path(c.name, c.full)), narrow(c.given)) << c.what;
}

}  // namespace
