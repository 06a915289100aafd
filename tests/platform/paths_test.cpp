// Paths, drives and directories.
#include "platform/dos/paths.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/directory.h"
#include "platform/dos/drives.h"
#include "platform/dos/environment.h"
#include "testing/scratch_directory.h"

namespace qrx::dos {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::read_file;
using testing::scoped_variable;
using testing::scratch_directory;
using testing::write_file;

TEST(Paths, ComeApartAndTogetherAsText) {
  EXPECT_EQ(base_name("D:a.b"), "a.b");
  EXPECT_EQ(directory_prefix("x\\y/z"), "x\\y/");
  // The name ends at its first dot, and the dot in the directory does not count.
  EXPECT_EQ(stem("dir.d\\name.tar.gz"), "name");
  EXPECT_EQ(join_path("", "n"), "n");
  EXPECT_EQ(join_path("D:\\", "n"), "D:\\n");
  // A backslash is added only where the directory is not empty and does not already end in one.
  EXPECT_EQ(join_path("a", "n"), "a\\n");
}

// D: is the scratch directory, and E: its subdirectory "big".
class Drives : public ::testing::Test {
 protected:
  Drives() {
    for (const char* file : {"Work/Src/Pay.cbl", "big/Area.mdb", "bigger/x"}) write_file(file, "");
    // The variable is already set, since members are initialised before the constructor's body
    // runs; the drive table has to be read again to take it in.
    reload_drives();
  }

  // The order of these members matters: `root` is taken from `scratch`, and `drives` is built from
  // `root`.
  scratch_directory scratch;
  const std::string root = scratch.path();
  scoped_variable drives{"QRX_DRIVES",
                         "D=" + root + ";e=" + root + "/big/;F=/no/such;G=/dev/null;junk;Z=/tmp"};
};

TEST_F(Drives, TranslatePathsInAnyCaseAndWithEitherSeparator) {
  ASSERT_TRUE(change_directory("WORK"));
  // Parts that exist take their spelling on disk, and missing ones keep the one given, so
  // "src/./New\File" becomes "Src/New/File". Going up from the root of E: is allowed and ends in
  // the directory above. F: and G: fail because their roots are missing or not a directory, and a
  // zero byte inside a name is refused.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"SRC\\PAY.CBL", root + "/Work/Src/Pay.cbl"},
      {"d:src/./New\\File", root + "/Work/Src/New/File"},
      {"\\BIG\\\\", root + "/big"},
      {"E:AREA.MDB", root + "/big/Area.mdb"},
      {"E:/..\\WORK", root + "/Work"},
      {root + "/WORK", root + "/Work"},
      {"C:" + root, root},
      {"Z:\\..", "/"},
      {"F:\\x", std::nullopt},
      {"G:\\", std::nullopt},
      {"Q:x", std::nullopt},
      {"", std::nullopt},
      {std::string("SRC\0x", 5), std::nullopt},
  };
  for (const auto& [path, host_path] : cases) EXPECT_EQ(to_host_path(path), host_path) << path;
}

TEST_F(Drives, PreferTheSpellingGivenAndNoticeChanges) {
  EXPECT_EQ(to_host_path("NAME"), root + "/NAME");
  write_file("name", "");
  // The name was looked up a moment ago without a match, so an old listing of the directory must
  // not be reused.
  EXPECT_EQ(to_host_path("NAME"), root + "/name");
  write_file("Name", "");
  // Both spellings exist now, and the exact one wins.
  EXPECT_EQ(to_host_path("Name"), root + "/Name");
  fs::remove("name");
  EXPECT_EQ(to_host_path("NAME"), root + "/Name");
}

TEST_F(Drives, TakeTheParentOfALinkAsTheHostDoes) {
  fs::create_directory_symlink("Work/Src", "link");
  // The link leads to Work/Src, whose parent is Work. Striking out "LINK\.." as text would give
  // the scratch directory instead.
  EXPECT_EQ(to_host_path("LINK\\.."), root + "/Work");
}

TEST_F(Drives, ShowAHostPathOnTheLongestRoot) {
  EXPECT_EQ(from_host_path(root), "D:\\");
  EXPECT_EQ(from_host_path(root + "/big/a/b"), "E:\\a\\b");
  // The path begins with the same letters as E:'s root but is another directory; a root has to
  // match whole names.
  EXPECT_EQ(from_host_path(root + "/bigger"), "D:\\bigger");
  EXPECT_EQ(from_host_path("/usr/lib"), "C:\\usr\\lib");
  // The file also lies under E:, but the path was given on D: and stays there. The next path
  // climbs out of E:, so it is shown on D:.
  EXPECT_EQ(full_path("BIG\\AREA.MDB"), "D:\\big\\Area.mdb");
  EXPECT_EQ(full_path("E:..\\WORK\\New"), "D:\\Work\\New");

  const scoped_variable path("PATH", "/usr/bin::" + root + "/big:a;b:tools/bin");
  // An empty entry means the current directory and becomes a dot. The entry "a;b" is left out,
  // since its semicolon would split it in two.
  EXPECT_EQ(environment("PATH"), "C:\\usr\\bin;.;E:\\;tools\\bin");

  const scoped_variable c_named("QRX_DRIVES", "C=" + root);
  reload_drives();
  EXPECT_EQ(current_directory(), "C:\\");
  // C: normally stands for the host's root; with that letter taken, the root moves to Z:.
  EXPECT_EQ(from_host_path("/usr"), "Z:\\usr");
}

TEST_F(Drives, EachHaveACurrentDirectory) {
  ASSERT_TRUE(make_directory("E:\\Sub"));
  EXPECT_TRUE(change_directory("E:SUB"));
  // Changing the directory of E: leaves D: the current drive.
  EXPECT_EQ(current_directory(), "D:\\");
  EXPECT_EQ(drive_directory(drive_number('e')), "\\Sub");
  // Translating this path works, but a drive's current directory may not lie outside its root.
  EXPECT_FALSE(change_directory("E:\\.."));
  EXPECT_FALSE(change_directory("E:\\AREA.MDB"));
  EXPECT_FALSE(select_drive(drive_number('F')));

  EXPECT_TRUE(select_drive(drive_number('E')));
  EXPECT_EQ(current_directory(), "E:\\Sub");
  // Selecting a drive also moves the process itself, so host calls with relative paths agree.
  EXPECT_EQ(fs::current_path(), root + "/big/Sub");
}

std::vector<std::string> scanned(std::string_view pattern) {
  std::vector<std::string> names;
  for (const auto& [name, is_directory] : scan_directory(pattern)) {
    // The slash lets one list of names show which are directories.
    names.push_back(is_directory ? name + "/" : name);
  }
  return names;
}

TEST(Directories, AreScannedInOrderWithoutRegardToCase) {
  const scratch_directory scratch;
  for (const char* file : {"s/b.CBL", "s/C.cbl", "s/a.cbl.bak", "s/a", "s/dir/x"})
    write_file(file, "");
  ::mkfifo("s/pipe.cbl", 0600);
  // "*.*" also takes names without a dot. The pipe is neither file nor directory and is left out.
  EXPECT_THAT(scanned("S\\*.*"), ElementsAre("a", "a.cbl.bak", "b.CBL", "C.cbl", "dir/"));
  // The question mark stands for one character and the rest must match to the end, which rules out
  // "a.cbl.bak".
  EXPECT_THAT(scanned("D:\\S/?.Cbl"), ElementsAre("b.CBL", "C.cbl"));
  EXPECT_THAT(scanned("S\\A.*"), ElementsAre("a", "a.cbl.bak"));
  EXPECT_THAT(scanned("S\\c.CBL"), ElementsAre("C.cbl"));
  EXPECT_THAT(scanned("S\\"), IsEmpty());
  EXPECT_THAT(scanned("NONE\\*.*"), IsEmpty());

  EXPECT_THAT(scanned("S\\A.EXE"), IsEmpty());
  fs::permissions("s/a", fs::perms::owner_all);
  // Once it may be executed, a file without an extension answers to EXE, under its own name.
  EXPECT_THAT(scanned("S\\A.EXE"), ElementsAre("a"));
}

TEST(Directories, HoldFilesThatAreFoundAndRemovedInAnyCase) {
  const scratch_directory scratch;
  write_file("dir/file", "");
  write_file("other", "");
  fs::create_hard_link("dir/file", "twin");
  // Two hard links are one file, so it is the files that are compared and not the names.
  EXPECT_TRUE(is_same_file("DIR\\FILE", "TWIN"));
  EXPECT_FALSE(is_same_file("DIR\\FILE", "OTHER"));
  EXPECT_FALSE(is_file("DIR"));
  EXPECT_FALSE(make_directory("DIR"));
  // The directory still holds a file; it can be removed below once that is gone.
  EXPECT_FALSE(remove_directory("DIR"));
  // Neither of the last two parts exists, so the answer has to come from a directory further up.
  EXPECT_GT(free_bytes("DIR\\NOT\\YET"), 0);

  EXPECT_TRUE(remove_file("DIR\\FILE"));
  EXPECT_TRUE(remove_directory("DIR"));
  EXPECT_FALSE(is_directory("DIR"));
}

TEST(Directories, GiveAFileOnlyANameThatIsFree) {
  const scratch_directory scratch;
  write_file("new", "new");
  write_file("Old", "old");
  fs::create_directory("dir");
  // The host's own rename would silently replace an existing file. Here a name is taken if it
  // exists in any case, as a file or as a directory.
  for (const char* taken : {"OLD", "old", "DIR"}) {
    EXPECT_FALSE(rename_to_free_name("NEW", taken)) << taken;
  }
  EXPECT_EQ(read_file("Old"), "old");
  EXPECT_EQ(read_file("new"), "new");
  EXPECT_TRUE(rename_to_free_name("new", "DIR\\Moved"));
  EXPECT_EQ(read_file("dir/Moved"), "new");
  EXPECT_FALSE(is_file("new"));
  // The file has moved away, so there is nothing left to rename.
  EXPECT_FALSE(rename_to_free_name("new", "again"));
}

}  // namespace
}  // namespace qrx::dos
