/*
 * Exercises path search, directory scans, drive queries and file locks against real files in a
 * scratch directory, which the code under test sees as drive D:. The lock tests open one file
 * twice, so that two handles compete within a single process.
 */
#include <gmock/gmock.h>

#include <chrono>
#include <thread>

#include "platform/dos/directory.h"
#include "support/kr_files.h"
#include "support/kr_lock.h"
#include "testing/scratch_directory.h"

namespace qrx {
namespace {

using testing::scoped_variable;
using testing::scratch_directory;
using testing::write_file;

TEST(PathSearch, GivesTheAbsoluteDirectoryOfTheFirstEntryThatHoldsTheFile) {
  const scratch_directory scratch;
  for (const char* file : {"A/BIN/tool", "A/B/TOOLS/tool", "TOOLS/tool", "A/B/here"}) {
    write_file(file, "");
  }
  // A directory called tool in \A must not count as the file, which is why the list "\;.." finds
  // nothing.
  write_file("A/tool/is_a_directory", "");
  ASSERT_TRUE(kr_chdir("\\A\\B"));
  // The second list passes over Q:\, the empty entry and "..", then stops at .\TOOLS before it
  // reaches \TOOLS. The entry's own spelling is kept, as in D:\tools, and so is a final separator
  // it already has.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"..\\BIN", "D:\\A\\BIN"},      {"Q:\\;;..;.\\TOOLS;\\TOOLS", "D:\\A\\B\\TOOLS"},
      {"D:TOOLS", "D:\\A\\B\\TOOLS"}, {"\\tools", "D:\\tools"},
      {"d:\\TOOLS\\", "d:\\TOOLS\\"}, {(scratch.path() / "TOOLS").string(), "D:\\TOOLS"},
      {"\\;..", std::nullopt},
  };
  for (const auto& [list, directory] : cases) {
    const scoped_variable variable("SEARCH", list);
    EXPECT_EQ(kr_find_dir_on_path("TOOL", "SEARCH", final_separator::omitted), directory) << list;
  }
  EXPECT_EQ(kr_find_dir_on_path("TOOL", "SEARCH", final_separator::added), std::nullopt);
  // HERE lies in the current directory and is found there although no list entry names it.
  EXPECT_EQ(kr_find_dir_on_path("HERE", "SEARCH", final_separator::added), "D:\\A\\B\\");
  write_file(scratch.path() / "top", "");
  ASSERT_TRUE(kr_chdir("\\"));
  EXPECT_EQ(kr_find_dir_on_path("TOP", "SEARCH", final_separator::added), "D:\\");
}

TEST(Scans, OfFilesAndOfDirectoriesLeaveEachOtherAlone) {
  const scratch_directory scratch;
  for (const char* file : {"one.txt", "two", "sub/x", "sub.old/x", ".hidden/x"})
    write_file(file, "");
  EXPECT_EQ(kr_findfirst("*.*"), "one.txt");
  EXPECT_EQ(kr_findfirst_dir("*.*"), "sub");
  EXPECT_EQ(kr_findnext_dir(), "sub.old");
  EXPECT_EQ(kr_findnext_dir(), std::nullopt);
  // The directory scan has run to its end by now, and the file scan still goes on from its own
  // place.
  EXPECT_EQ(kr_findnext(), "two");
  EXPECT_EQ(kr_findnext(), std::nullopt);
}

TEST(DriveHelpers, ReadTheDriveFromAPathsFirstCharacter) {
  const scratch_directory scratch;
  EXPECT_EQ(kr_volume_label("d:\\x"), scratch.path().filename());
  EXPECT_EQ(kr_volume_label("Z"), std::nullopt);
  EXPECT_EQ(kr_disk_free("Q:"), 0);
  // Other tests write to the same disk, so only a large one gives a figure that can be foretold.
  const bool is_large = dos::free_bytes(".") > std::uint64_t{INT32_MAX} * 2;
  EXPECT_GE(kr_disk_free("\\"), is_large ? INT32_MAX : 1);
}

TEST(Lock, WaitsForTheHolderOnlyWhenAskedTo) {
  const scratch_directory scratch;
  dos::owned_file holder = dos::create_file("AREA");
  const dos::owned_file other = dos::open_file("AREA");
  ASSERT_TRUE(kr_lock(*holder, lock_mode::no_wait, 1));
  EXPECT_FALSE(kr_lock(*other, lock_mode::no_wait, 1));

  // Declared after both handles, the thread is joined before they are destroyed. Resetting the
  // holder closes its file, which is what gives the lock up.
  const std::jthread letting_go([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    holder.reset();
  });
  EXPECT_TRUE(kr_lock(*other, lock_mode::wait, 1));
  EXPECT_TRUE(kr_lock(*other, lock_mode::unlock, 1));
}

TEST(Lock, GivesUpWaitingAfterTenSeconds) {
  const scratch_directory scratch;
  const dos::owned_file holder = dos::create_file("AREA");
  const dos::owned_file other = dos::open_file("AREA");
  ASSERT_TRUE(kr_lock(*holder, lock_mode::no_wait, 1));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(kr_lock(*other, lock_mode::wait, 1));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // The wait ended without the lock, so there is nothing for this handle to unlock.
  EXPECT_FALSE(kr_lock(*other, lock_mode::unlock, 1));
}

}  // namespace
}  // namespace qrx
