// Area files, their locks, and streams.
#include <gmock/gmock.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dos/file.h"
#include "platform/dos/stream.h"
#include "support/kr_bytes.h"
#include "testing/programs.h"
#include "testing/scratch_directory.h"

namespace qrx::dos {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::read_file;
using testing::scratch_directory;
using testing::write_file;

bool put(file& open, std::int64_t offset, std::string_view text) {
  return write_at(open, offset, bytes_of(text));
}

std::optional<std::string> got(file& open, std::int64_t offset, std::size_t length) {
  std::vector<std::uint8_t> bytes(length);
  // All or nothing: a range that is only partly in the file gives no bytes at all.
  if (!read_at(open, offset, bytes)) return std::nullopt;
  return std::string(chars_of(bytes));
}

// The same bytes, seen where they lie.
std::optional<std::string> viewed(file& open, std::int64_t offset, std::size_t length) {
  std::vector<std::uint8_t> room(length);
  const auto bytes = view_at(open, offset, room);
  if (!bytes) return std::nullopt;
  // Copied out here because the view may point into `room`, which goes when the function returns.
  return std::string(chars_of(*bytes));
}

// The lock starts at the file position, which stays where it was put. The `unlock_range` calls in
// the tests have no offset of their own and depend on this last seek.
bool lock(file& open, std::int64_t offset, std::int64_t length) {
  seek(open, offset);
  return lock_range(open, length);
}

TEST(AreaFile, ShowsAnotherHandlesWritesAndGrowthAtOnce) {
  const scratch_directory scratch;
  const owned_file writer = create_file("Area.mdb");
  const owned_file reader = open_file("AREA.MDB");
  EXPECT_EQ(got(*reader, 0, 1), std::nullopt);
  ASSERT_TRUE(put(*writer, 0, "abcd"));
  EXPECT_EQ(got(*reader, 1, 3), "bcd");
  ASSERT_TRUE(put(*writer, 0, "A"));
  ASSERT_TRUE(put(*reader, 3, "DE"));
  // The file is five bytes long at this point, so writing at 6 leaves a gap at 5 that reads as
  // zero. The expected strings need an explicit length to hold that byte.
  ASSERT_TRUE(put(*writer, 6, "G"));
  EXPECT_EQ(got(*reader, 0, 7), std::string("AbcDE\0G", 7));
  EXPECT_EQ(read_file("Area.mdb"), std::string("AbcDE\0G", 7));
  EXPECT_EQ(viewed(*reader, 2, 5), std::string("cDE\0G", 5));
  std::vector<std::uint8_t> room(2);
  const auto view = view_at(*reader, 1, room);
  ASSERT_TRUE(view);
  ASSERT_TRUE(put(*writer, 1, "xy"));
  // The view was taken before the write, so seeing "xy" proves that it shows the file itself and
  // not a copy.
  EXPECT_EQ(chars_of(*view), "xy");

  // The file has seven bytes. Two bytes from 6 run one past the end, -1 lies before the start, and
  // the largest offset would overflow if the length were simply added to it.
  for (const std::int64_t offset : {std::int64_t{6}, std::int64_t{-1}, INT64_MAX}) {
    EXPECT_EQ(got(*reader, offset, 2), std::nullopt) << offset;
    EXPECT_EQ(viewed(*reader, offset, 2), std::nullopt) << offset;
  }
  EXPECT_FALSE(put(*writer, INT64_MAX, "xx"));
}

TEST(AreaFile, OutgrowsItsFirstMapping) {
  const scratch_directory scratch;
  // Five GiB, beyond what 32 bits can address. The bytes between the writes are never written, so
  // on most file systems the file takes little room.
  constexpr std::int64_t far = std::int64_t{5} << 30;
  const owned_file writer = create_file("AREA");
  ASSERT_TRUE(put(*writer, 0, "near"));
  // Opened while the file has four bytes, so the reader has to notice the later growth by itself.
  const owned_file reader = open_file("AREA");
  ASSERT_TRUE(put(*writer, far, "far"));
  ASSERT_TRUE(put(*writer, far / 2, "hole"));
  EXPECT_EQ(got(*reader, far, 3), "far");
  EXPECT_EQ(got(*reader, far / 2, 4), "hole");
  EXPECT_EQ(got(*reader, 0, 4), "near");
  EXPECT_EQ(viewed(*reader, far, 3), "far");
  EXPECT_EQ(file_length(*reader), far + 3);
}

TEST(AreaFile, StaysAsItWasWhenItCannotGrow) {
  const scratch_directory scratch;
  write_file("AREA", "abcd");
  const auto on_a_full_disk = [] {
    // The write would end at byte 8, past the limit of 6. Four of its bytes would still fit, so a
    // partial write would leave "ab1234"; the file must keep "abcd" instead.
    const rlimit six_bytes{6, 6};
    ::setrlimit(RLIMIT_FSIZE, &six_bytes);
    // By default this signal kills the process; ignored, it lets the write return an error.
    std::signal(SIGXFSZ, SIG_IGN);
    std::_Exit(put(*open_file("AREA"), 2, "123456") ? 0 : 1);
  };
  // Runs in a child process, as a lowered hard limit cannot normally be raised again and would
  // hamper the tests that follow.
  EXPECT_EXIT(on_a_full_disk(), ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(read_file("AREA"), "abcd");
}

TEST(AreaFile, IsCreatedAnewWithoutHarmToThoseWhoHaveTheOldOneOpen) {
  const scratch_directory scratch;
  write_file("area", "old");
  const owned_file old = open_file("area");
  const owned_file made = create_file("AREA", file_access::owner_and_group);
  EXPECT_EQ(file_length(*made), 0);
  // The old handle still reads its three bytes, so the new file took over the name and not the
  // contents.
  EXPECT_EQ(got(*old, 0, 3), "old");
  EXPECT_FALSE(fs::exists("area"));
  EXPECT_EQ(fs::status("AREA").permissions() & fs::perms::others_all, fs::perms::none);
}

TEST(AreaFile, KeepsNothingButItsMappingForTheNextOpen) {
  const scratch_directory scratch;
  const mapping_keeper keeper;
  write_file("AREA", "old");
  // The temporary handle closes at the end of the statement, and its lock must go with it even
  // though the mapping may be kept for the next open.
  ASSERT_TRUE(lock(*open_file("AREA"), 0, 1));
  EXPECT_TRUE(lock(*open_file("AREA"), 0, 1));

  // The same file is now one byte long. Reading three must fail by its present length, not by the
  // length it had when first mapped.
  write_file("AREA", "x");
  EXPECT_EQ(got(*open_file("AREA"), 0, 3), std::nullopt);
  // Now the name belongs to another file, so a mapping kept for the old one must not be used.
  fs::remove("AREA");
  write_file("AREA", "new");
  EXPECT_EQ(got(*open_file("AREA"), 0, 3), "new");
}

TEST(AreaFile, IsNotRemovedThroughAPathThatCannotMakeItAnew) {
  const scratch_directory scratch;
  write_file("AREA", "old");
  // Each path leads to AREA if its tail is ignored, yet none can name a new file. Creating
  // replaces the old file, so the path has to be refused before anything is removed.
  for (const char* path : {"AREA\\", "AREA\\.", "AREA\\x\\.."}) {
    EXPECT_EQ(create_file(path), nullptr) << path;
    EXPECT_EQ(read_file("AREA"), "old") << path;
  }
}

TEST(AreaFile, IsNeverAnythingButARegularFile) {
  const scratch_directory scratch;
  ::mkfifo("pipe", 0600);
  fs::create_directory("directory");
  fs::create_symlink("/dev/null", "device");
  for (const char* name : {"pipe", "directory", "device", "no\\such"}) {
    // A plain open of a pipe waits for the other end, so a missing check would hang the test here.
    // The last name fails because its directory does not exist.
    EXPECT_EQ(open_file(name), nullptr) << name;
    EXPECT_EQ(create_file(name), nullptr) << name;
  }
  // The refused creation must not have removed the pipe either.
  EXPECT_TRUE(fs::is_fifo("pipe"));
}

TEST(AreaFile, FailsTheTransfersThatATestPicks) {
  const scratch_directory scratch;
  write_file("AREA", "a");
  const owned_file open = open_file("AREA");
  // The function is asked about transfers in both directions and fails those for which it returns
  // true. A view counts as a read.
  set_transfer_fault([](transfer direction) { return direction == transfer::write; });
  EXPECT_FALSE(put(*open, 0, "b"));
  EXPECT_EQ(got(*open, 0, 1), "a");
  set_transfer_fault([](transfer direction) { return direction == transfer::read; });
  EXPECT_EQ(got(*open, 0, 1), std::nullopt);
  EXPECT_EQ(viewed(*open, 0, 1), std::nullopt);
  // The fault is not tied to this file, so it has to be taken away before other tests run.
  set_transfer_fault(nullptr);
  EXPECT_TRUE(put(*open, 0, "b"));
}

TEST(Locks, BelongToTheOpenFile) {
  const scratch_directory scratch;
  owned_file first = create_file("AREA");
  const owned_file second = open_file("AREA");
  ASSERT_TRUE(lock(*first, 4, 4));
  // Classic POSIX record locks vanish as soon as the process closes any descriptor of the file.
  // This extra open and close must leave the first handle's lock in place.
  open_file("AREA").reset();
  EXPECT_FALSE(lock(*second, 7, 1));
  // The position is 7, inside the lock, but another handle holds it.
  EXPECT_FALSE(unlock_range(*second, 1));
  // Bytes 2 to 4 overlap the handle's own lock on 4 to 7, and that is refused as well.
  EXPECT_FALSE(lock(*first, 2, 3));
  EXPECT_TRUE(lock(*first, 0, 4));
  // Bytes 0 to 7 are held as two locks of four, which cannot be given back as one. Each has to be
  // released with the length it was taken with.
  EXPECT_FALSE(unlock_range(*first, 8));
  EXPECT_TRUE(unlock_range(*first, 4));
  EXPECT_TRUE(lock(*second, 0, 4));
  first.reset();
  EXPECT_TRUE(lock(*second, 7, 1));
}

TEST(Locks, OfAnotherProgramGoWhenItDies) {
  const scratch_directory scratch;
  write_file("AREA", "");
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    const owned_file open = open_file("AREA");
    // The child stops only once it has the lock; otherwise it exits and the parent's check for a
    // stopped child fails. No sleep is needed to get the order right.
    if (lock(*open, 0, 1)) std::raise(SIGSTOP);
    std::_Exit(1);
  }
  int status = 0;
  ::waitpid(holder, &status, WUNTRACED);
  ASSERT_TRUE(WIFSTOPPED(status));
  const owned_file open = open_file("AREA");
  EXPECT_FALSE(lock(*open, 0, 1));
  ::kill(holder, SIGKILL);
  ::waitpid(holder, &status, 0);
  EXPECT_TRUE(lock(*open, 0, 1));
}

TEST(OpenFiles, AreNotInheritedByAStartedProgram) {
  const scratch_directory scratch;
  const owned_file area = create_file("KEPT.MDB");
  const stream log = open_stream("KEPT.LOG", stream_mode::append);
  // `ls` lists its own descriptors with the files they lead to, so an inherited one would show up
  // by name.
  const auto listing = testing::run_program({"/bin/ls", "-l", "/proc/self/fd"});
  EXPECT_EQ(listing.status, 0);
  EXPECT_THAT(listing.output, Not(HasSubstr("KEPT")));
}

TEST(Streams, ReadLinesInTextMode) {
  const scratch_directory scratch;
  write_file("text", "one\r\n\ntwo\r2\nabcde\r\nabcdefgh\r");
  const stream text = open_stream("TEXT", stream_mode::read);
  std::vector<std::string> lines;
  while (const auto line = read_text_line(text.get(), 6)) lines.push_back(*line);
  // A carriage return goes only when a line feed follows, so the one inside "two" and the one at
  // the end stay. The limit of six counts characters after that conversion: "abcde" and its line
  // feed just fit, while the last line comes in two pieces.
  EXPECT_THAT(lines,
              ::testing::ElementsAre("one\n", "\n", "two\r2\n", "abcde\n", "abcdef", "gh\r"));
}

TEST(Streams, OpenAsTheirModeSays) {
  const scratch_directory scratch;
  write_file("log", "old ");
  write_text(open_stream("LOG", stream_mode::append).get(), "more");
  EXPECT_EQ(read_file("log"), "old more");
  write_text(open_stream("LOG", stream_mode::write).get(), "new");
  EXPECT_EQ(read_file("log"), "new");

  // The file on disk is "log", so a name that differs only in case counts as taken.
  EXPECT_EQ(open_stream("LOG", stream_mode::create_private), nullptr);
  EXPECT_NE(open_stream("secret", stream_mode::create_private), nullptr);
  EXPECT_EQ(fs::status("secret").permissions(), fs::perms::owner_read | fs::perms::owner_write);

  ::mkfifo("pipe", 0600);
  EXPECT_EQ(open_stream("pipe", stream_mode::write), nullptr);
  EXPECT_EQ(open_stream(".", stream_mode::read), nullptr);
}

TEST(Streams, RememberAFailedWriteUntilTheyAreClosed) {
  stream full = open_stream("/dev/full", stream_mode::write);
  write_text(full.get(), "lost");
  // The text may sit in a buffer until now, and the device refuses every write as if the disk were
  // full.
  EXPECT_FALSE(commit_stream(full.get()));
  // Nothing new is written here, yet the earlier failure still has to be reported. `release` gives
  // up ownership so that the stream is not closed twice.
  EXPECT_FALSE(close_stream(full.release()));
  EXPECT_TRUE(commit_stream(open_stream("/dev/null", stream_mode::write).get()));
}

}  // namespace
}  // namespace qrx::dos
