#include "platform/windows_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string narrow(const std::u16string& text) { return {text.begin(), text.end()}; }  // ASCII only

struct PathCase {
  std::u16string name;
  std::u16string current;
  std::u16string full;
};

TEST(FullWindowsPath, ResolvesAsWindowsDoes) {
  const PathCase cases[] = {
      {u"g.txt", u"C:\\Users\\an", u"C:\\Users\\an\\g.txt"},
      {u"data/g.txt", u"C:\\Users\\an", u"C:\\Users\\an\\data\\g.txt"},
      {u"..\\g.txt", u"C:\\Users\\an", u"C:\\Users\\g.txt"},
      {u"..\\..\\..\\..\\g.txt", u"C:\\Users\\an", u"C:\\g.txt"},  // never above the root
      {u".\\a\\.\\\\b\\..\\g.txt", u"C:\\x", u"C:\\x\\a\\g.txt"},
      {u"D:\\data\\g.txt", u"C:\\Users\\an", u"D:\\data\\g.txt"},
      {u"d:/data/g.txt", u"C:\\Users\\an", u"d:\\data\\g.txt"},  // the letter as typed
      {u"c:g.txt", u"C:\\Users\\an", u"C:\\Users\\an\\g.txt"},  // the same drive, in the other case
      {u"\\data\\g.txt", u"C:\\Users\\an", u"C:\\data\\g.txt"},  // on the current drive's root
      {u"C:g.txt", u"C:\\Users\\an", u"C:\\Users\\an\\g.txt"},   // drive-relative, same drive
      {u"D:g.txt", u"C:\\Users\\an", u"D:\\g.txt"},              // another drive: its root
      {u"\\\\server\\share\\map\\g.txt", u"C:\\x", u"\\\\server\\share\\map\\g.txt"},
      {u"//server/share/../g.txt", u"C:\\x", u"\\\\server\\share\\g.txt"},  // .. stops at the share
      {u"g.txt", u"\\\\server\\share\\map", u"\\\\server\\share\\map\\g.txt"},
      {u"\\g.txt", u"\\\\server\\share\\map", u"\\\\server\\share\\g.txt"},
      {u"\\\\?\\C:\\a\\..\\g.txt. ", u"C:\\x", u"\\\\?\\C:\\a\\..\\g.txt. "},  // verbatim: as it is
      {u"g.txt. . ", u"C:\\x", u"C:\\x\\g.txt"},        // trailing dots and spaces
      {u"a. \\g.txt", u"C:\\x", u"C:\\x\\a. \\g.txt"},  // only of the last segment
      {u"map\\", u"C:\\x", u"C:\\x\\map\\"},
      {u"..", u"C:\\x\\y", u"C:\\x"},
      {u"..\\..", u"C:\\x", u"C:\\"},
  };
  for (const PathCase& c : cases)
    EXPECT_EQ(narrow(full_windows_path(c.name, c.current)), narrow(c.full))
        << narrow(c.name) << " in " << narrow(c.current);
}

TEST(WindowsSystemPath, SwitchesToTheVerbatimFormByTheFullPathsLength) {
  const std::u16string deep = u"C:\\" + std::u16string(100, u'd');  // 103 units
  const std::u16string short_name(150, u'n');                       // full path 254 units
  const std::u16string long_name(200, u'n');                        // full path 304 units
  const std::u16string longer(300, u'n');                           // too long on any root
  EXPECT_EQ(windows_system_path(u"g.txt", deep), u"g.txt");
  EXPECT_EQ(windows_system_path(short_name, deep), short_name);
  EXPECT_EQ(windows_system_path(long_name, deep), u"\\\\?\\" + deep + u"\\" + long_name);
  // The limit: a full path of 259 units is passed as typed, one of 260 is not.
  const std::u16string below(259 - deep.size() - 1, u'n');
  EXPECT_EQ(windows_system_path(below, deep), below);
  EXPECT_EQ(windows_system_path(below + u"n", deep), u"\\\\?\\" + deep + u"\\" + below + u"n");
  // A long name whose full path is short, such as one that goes up and down again, as typed.
  EXPECT_EQ(
      windows_system_path(
          u"a\\" + std::u16string(130, u'x') + u"\\..\\" + std::u16string(130, u'y'), u"C:\\"),
      u"a\\" + std::u16string(130, u'x') + u"\\..\\" + std::u16string(130, u'y'));
  // The verbatim form takes the resolved path: .. and the trailing dot are gone.
  EXPECT_EQ(windows_system_path(u"sub\\..\\" + long_name + u".", deep),
            u"\\\\?\\" + deep + u"\\" + long_name);
  // A network path becomes \\?\UNC\server\share\...
  EXPECT_EQ(windows_system_path(u"\\\\server\\share\\" + longer, deep),
            u"\\\\?\\UNC\\server\\share\\" + longer);
  EXPECT_EQ(windows_system_path(longer, u"\\\\server\\share"),
            u"\\\\?\\UNC\\server\\share\\" + longer);
  // Drive-relative, on the current drive and on another.
  EXPECT_EQ(windows_system_path(u"C:" + long_name, deep), u"\\\\?\\" + deep + u"\\" + long_name);
  EXPECT_EQ(windows_system_path(u"E:" + long_name, deep),
            u"E:" + long_name);  // E:\ + 200: short enough
  EXPECT_EQ(windows_system_path(u"E:" + longer, deep), u"\\\\?\\E:\\" + longer);
  // Already verbatim, or empty: as typed, whatever the length.
  const std::u16string verbatim = u"\\\\?\\C:\\" + long_name + long_name;
  EXPECT_EQ(windows_system_path(verbatim, deep), verbatim);
  EXPECT_EQ(windows_system_path(u"", deep + u"\\" + long_name), u"");
}

}  // namespace
