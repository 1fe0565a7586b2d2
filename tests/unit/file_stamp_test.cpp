// The system's platform on the files it reads: the stamp that tells a changed file, whether a
// file has settled and how long it waits for that, and the guard against other writers. Runs on
// each platform's own implementation (natively, and the Windows one under Wine).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

#include "platform/platform.h"
#include "temp_file.h"

using namespace verdeel;  // the program under test

namespace {

using std::chrono::steady_clock;

double seconds_since(steady_clock::time_point start) {
  return std::chrono::duration<double>(steady_clock::now() - start).count();
}

// The system's platform, which opens the files here; each closes itself.
platform::Platform& system() { return platform::native(); }

platform::File open_file(const std::string& path) {
  platform::Result<platform::File> opened = system().open_file(path);
  EXPECT_TRUE(opened.ok()) << path;
  return std::move(opened).value();
}

platform::FileStamp stamp_now(const platform::File& file) {
  const platform::Result<platform::FileStamp> stamp = system().file_stamp(file);
  EXPECT_TRUE(stamp.ok());
  return stamp.ok() ? stamp.value() : platform::FileStamp{};
}

// A rewrite in place of the same size, or an append, moves the stamp: the time of the last write,
// not of the file's making.
TEST(FileStamp, MovesWithEveryWrite) {
  for (bool append : {false, true}) {
    const TempFile file("stamp", append ? "1 2 3 4\n" : "1 2 3 5\n");
    // Held open for writing first, as a writer would, so that the open keeps no writer out.
    std::fstream writer(file.path(), std::ios::in | std::ios::out | std::ios::binary);
    const platform::File opened = open_file(file.path());
    ASSERT_FALSE(!opened.is_open());
    EXPECT_FALSE(opened.writes.guarded);
    EXPECT_EQ(stamp_now(opened), opened.writes.stamp);
    // The system's clock for file times moves on in steps of a few milliseconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (append) writer.seekp(0, std::ios::end);
    writer << "9 8 7 6\n" << std::flush;
    EXPECT_NE(stamp_now(opened), opened.writes.stamp) << (append ? "append" : "rewrite");
  }
}

// New permissions and a new name leave the content, and the stamp, as they were (the time of the
// last change of the file's attributes, which they move, is no part of it).
TEST(FileStamp, StaysWithNewPermissionsAndAName) {
  const TempFile file("attributes", "1 2 3 4\n");
  const platform::File opened = open_file(file.path());
  ASSERT_FALSE(!opened.is_open());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::filesystem::permissions(file.path(), std::filesystem::perms::owner_read,
                               std::filesystem::perm_options::remove);
  EXPECT_EQ(stamp_now(opened), opened.writes.stamp) << "permissions";
  std::filesystem::permissions(file.path(), std::filesystem::perms::owner_read,
                               std::filesystem::perm_options::add);
  const std::string renamed = file.path() + ".renamed";
  std::filesystem::rename(file.path(), renamed);
  EXPECT_EQ(stamp_now(opened), opened.writes.stamp) << "name";
  std::filesystem::rename(renamed, file.path());
}

// The step a time of last write is kept in, told from the time: even seconds (FAT), whole seconds
// (ext4 with small inodes), hundredths (exFAT), and none to speak of for a time in nanoseconds;
// in the system's units, nanoseconds on POSIX and 100 ns on Windows.
TEST(FileStamp, TellsTheStepOfATimeFromTheTime) {
  constexpr std::uint64_t NS = 1'000'000'000;
  constexpr std::uint64_t TICKS = 10'000'000;
  const struct {
    std::uint64_t time, ticks_per_second, step;
  } cases[] = {
      {1'700'000'000 * NS, NS, 2 * NS},
      {1'700'000'001 * NS, NS, NS},
      {1'700'000'001 * NS + 340'000'000, NS, 10'000'000},
      {1'700'000'001 * NS + 123'456'789, NS, 1},
      {1'700'000'001 * NS + 500'000'000, NS, 100'000'000},
      {13'300'000'000 * TICKS, TICKS, 2 * TICKS},
      {13'300'000'001 * TICKS + 120'000, TICKS, 10'000},
      {13'300'000'001 * TICKS + 1'234'567, TICKS, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::write_time_step(c.time, c.ticks_per_second), c.step)
        << c.time << " in " << c.ticks_per_second << " to a second";
}

// A file written just now has not settled, and the wait for it lasts until WRITE_SETTLE_SECONDS
// have passed since; one written an hour before has settled, and the wait is none.
TEST(FileStamp, WaitsForAFreshFileToSettle) {
  const TempFile file("settle", "1 2 3 4\n");
  std::filesystem::last_write_time(
      file.path(), std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  {
    const platform::File opened = open_file(file.path());
    ASSERT_FALSE(!opened.is_open());
    EXPECT_TRUE(opened.writes.settled);
    const steady_clock::time_point start = steady_clock::now();
    system().wait_until_settled(opened);
    EXPECT_LT(seconds_since(start), 0.5);
  }
  std::ofstream(file.path(), std::ios::app) << "5\n";
  const steady_clock::time_point start = steady_clock::now();
  const platform::File opened = open_file(file.path());
  ASSERT_FALSE(!opened.is_open());
  EXPECT_FALSE(opened.writes.settled);
  system().wait_until_settled(opened);
  const double waited = seconds_since(start);
  constexpr auto SETTLE = static_cast<double>(platform::WRITE_SETTLE_SECONDS);
  EXPECT_GT(waited, SETTLE - 0.5);
  EXPECT_LT(waited, SETTLE + 5.0);
}

// A file that no other program holds open for writing is guarded while it is open, where the
// system can: on Windows always (an open that denies writing), on Linux where a lease is granted
// (to the file's owner, on a file system that keeps leases). Then an open for writing fails
// (Windows) or ends the guard (Linux: it breaks the lease, which is given up at once, so the open
// goes on). One held open for writing already is not guarded.
TEST(FileStamp, GuardsAFileNoOneWrites) {
  const TempFile file("guard", "1 2 3 4\n");
  {
    const platform::File opened = open_file(file.path());
    ASSERT_FALSE(!opened.is_open());
    EXPECT_EQ(system().write_guard_held(opened), opened.writes.guarded);
    if (opened.writes.guarded) {
      const std::ofstream other(file.path(), std::ios::app);
      EXPECT_TRUE(!other.is_open() || !system().write_guard_held(opened));
    }
  }
  const std::ofstream writer(file.path(), std::ios::app);
  const platform::File written = open_file(file.path());
  ASSERT_FALSE(!written.is_open());
  EXPECT_FALSE(written.writes.guarded);
}

// Given up, the guard lets another program open the file for writing (on Windows the handle that
// denied it is replaced by one that does not), and the file reads on as before.
TEST(FileStamp, LetsWritersInOnceTheGuardIsGivenUp) {
  const TempFile file("released", "1 2 3 4\n");
  platform::File opened = open_file(file.path());
  ASSERT_FALSE(!opened.is_open());
  system().release_write_guard(opened);
  EXPECT_FALSE(opened.writes.guarded);
  EXPECT_FALSE(system().write_guard_held(opened));
  const std::ofstream other(file.path(), std::ios::in | std::ios::out | std::ios::binary);
  EXPECT_TRUE(other.is_open());
  char bytes[8] = {};
  const platform::Result<std::size_t> read = system().read_file_at(opened, 0, bytes, sizeof bytes);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(std::string(bytes, read.value()), "1 2 3 4\n");
  EXPECT_EQ(stamp_now(opened), opened.writes.stamp);
}

}  // namespace
