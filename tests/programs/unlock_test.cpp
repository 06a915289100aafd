#include "programs/unlock/unlock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/cs_area_rules.h"
#include "platform/dos/journal.h"
#include "testing/forged_journal.h"
#include "testing/programs.h"
#include "testing/scratch_directory.h"
#include "testing/scratch_repository.h"

namespace qrx::testing {
namespace {

const std::string banner = "This utility unlocks the Maintenance Database...\n\n";

// A header page, and after it bytes that all look like the mark.
std::string first_area(std::size_t page_size, char mark) {
  std::string file(page_size, '\0');
  file[12] = 4;
  file[28] = 100;
  file[26] = static_cast<char>(page_size % 256);
  file[27] = static_cast<char>(page_size / 256);
  file[286] = '\xDB';
  file.back() = mark;
  return file + std::string(5000, '~');
}

std::string with_byte(std::string file, std::size_t offset, char value) {
  file[offset] = value;
  return file;
}

void expect_run(std::vector<std::string> arguments, int status, const std::string& line) {
  arguments.insert(arguments.begin(), "qrxunlck");
  const run_result result = run_program(arguments);
  EXPECT_EQ(result.output, banner + line + "\n");
  EXPECT_EQ(result.status, status);
}

struct Unlock : ::testing::Test {
  scratch_directory scratch;
};

TEST_F(Unlock, ClearsTheLastByteOfTheHeaderPageAndNothingElse) {
  for (const std::size_t page_size : {400U, 4096U, 8192U}) {
    write_file("repos.mdb", first_area(page_size, '~'));
    expect_run({"repos"}, 0, "Maintenance Database unlocked.");
    EXPECT_EQ(read_file("repos.mdb"), first_area(page_size, ' '));
  }
}

TEST_F(Unlock, LeavesAFreeDatabaseAlone) {
  for (const char mark : {' ', '\0'}) {
    write_file("repos.mdb", first_area(400, mark));
    expect_run({"repos"}, 0, "Maintenance Database is not locked.");
    EXPECT_EQ(read_file("repos.mdb"), first_area(400, mark));
  }
}

TEST_F(Unlock, ReplacesTheExtensionOfTheLastComponentOnly) {
  const std::string host_path = scratch.path() / "a.b/repos1";
  for (const char* path : {"D:\\A.B\\REPOS1", "a.b/Repos1.old", host_path.c_str()}) {
    write_file("a.b/repos1.mdb", first_area(4096, '~'));
    expect_run({path}, 0, "Maintenance Database unlocked.");
  }
}

TEST_F(Unlock, RefusesWhatNamesNoDatabase) {
  expect_run({}, 1, "Usage: qrxunlck [path]\\filename");
  expect_run({"repos", "repos"}, 1, "Usage: qrxunlck [path]\\filename");
  expect_run({"repos\\mydb"}, 1, "Maintenance Database name must be (REPOS)");
  expect_run({"d:repos2.x"}, 1, "Maintenance Database(D:REPOS2.MDB) does not exist");
}

TEST_F(Unlock, RefusesAFileThatIsNoFirstArea) {
  const std::string locked = first_area(4096, '~');
  for (const std::string& file : {
           std::string(), locked.substr(0, 4095), with_byte(locked, 286, 0),  // not valid
           with_byte(locked, 12, 0),                                          // a further area
           with_byte(locked, 27, 1),                                          // pages too small
           with_byte(locked, 27, '\x90'),  // a negative page size
       }) {
    write_file("repos.mdb", file);
    expect_run({"repos"}, 1, "Can not open Maintenance Database(REPOS.MDB)");
    EXPECT_EQ(read_file("repos.mdb"), file);
  }
}

TEST_F(Unlock, TellsAFailedWriteFromAMarkThatWasSetAlready) {
  write_file("repos.mdb", first_area(400, ' '));
  const dos::owned_file area = dos::open_file("repos.mdb");
  EXPECT_EQ(set_lock_byte(*area, lock_state::in_use), lock_change::changed);
  EXPECT_EQ(set_lock_byte(*area, lock_state::in_use), lock_change::unchanged);

  dos::set_transfer_fault([](dos::transfer kind) { return kind == dos::transfer::write; });
  EXPECT_EQ(set_lock_byte(*area, lock_state::free), lock_change::unwritten);
  dos::set_transfer_fault(nullptr);
  EXPECT_EQ(read_file("repos.mdb"), first_area(400, '~'));
}

// A mark that cannot be written is no database that cannot be opened: the tool names the write.
TEST_F(Unlock, NamesTheWriteOfTheMarkWhenThatFails) {
  write_file("repos.mdb", first_area(400, '~'));
  dos::set_transfer_fault([](dos::transfer kind) { return kind == dos::transfer::write; });
  ::testing::internal::CaptureStdout();
  const int status = unlock_main({"qrxunlck", "repos"});
  const std::string output = ::testing::internal::GetCapturedStdout();
  dos::set_transfer_fault(nullptr);
  EXPECT_EQ(status, 1);
  EXPECT_THAT(output, ::testing::HasSubstr(
                          "Can not write the in-use mark of Maintenance Database(REPOS.MDB)\n"
                          "Check the free space on its disk"));
  EXPECT_THAT(output, ::testing::Not(::testing::HasSubstr("Can not open")));
  EXPECT_EQ(read_file("repos.mdb"), first_area(400, '~'));
}

// A writer that dies in the middle of its unit: it has changed a byte and made the file longer.
void die_while_changing(const char* file) {
  std::fflush(nullptr);
  if (::fork() == 0) {
    const dos::owned_journal journal = dos::open_journal(file, area_chain_rules());
    const dos::owned_file area = dos::open_file(file);
    dos::attach_journal(*journal, *area, 0);
    const std::string changed(700, 'x');
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(changed.data()), changed.size());
    dos::write_at(*area, 300, bytes);
    dos::write_at(*area, 5300, bytes);
    ::_exit(0);
  }
  int status = 0;
  ::wait(&status);
}

TEST_F(Unlock, FirstTakesBackWhatAWriterThatWasEndedLeftHalfDone) {
  const std::string locked = first_area(400, '~');
  write_file("repos.mdb", locked);
  die_while_changing("repos.mdb");
  ASSERT_NE(read_file("repos.mdb"), locked);
  expect_run({"repos"}, 0,
             "The interrupted change to Maintenance Database was undone.\n"
             "Maintenance Database unlocked.");
  EXPECT_EQ(read_file("repos.mdb"), first_area(400, ' '));
  expect_run({"repos"}, 0, "Maintenance Database is not locked.");
}

// The files of the directory and their bytes.
std::map<std::string, std::string> files_here() {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    if (entry.is_regular_file()) files[entry.path().filename()] = read_file(entry.path());
  }
  return files;
}

// A journal beside the component database that someone who may write its files wrote. It says
// that the change left open made the administration database, or cut the component database to
// nothing. A report that finds it, and qrxunlck, change no file, and qrxunlck says why.
TEST(UnlockRepository, RefusesAForgedJournalAndChangesNothing) {
  scratch_repository repository;
  repository.close();
  const std::vector<std::vector<journal_entry>> forgeries = {
      {first_area_named("REPOS.mdb"), {.kind = journal_kind::made, .area = 1, .bytes = "TDX.mdb"}},
      {first_area_named("REPOS.mdb"), {.kind = journal_kind::length, .place = 0, .area = 0}},
  };
  for (const auto& forgery : forgeries) {
    write_file("REPOS.mdj", forged_journal(forgery));
    const auto before = files_here();
    const run_result report =
        run_program({"qrxmissc", "-L", "run.log", "-R", "TDX", "-O", "out.txt"});
    EXPECT_EQ(report.status, 1);
    std::filesystem::remove("run.log");
    std::filesystem::remove("out.txt");
    EXPECT_EQ(files_here(), before);

    const run_result unlock = run_program({"qrxunlck", "REPOS"});
    EXPECT_EQ(unlock.status, 1);
    EXPECT_THAT(unlock.output,
                ::testing::StartsWith(banner + "Can not undo the interrupted change to Maintenance "
                                               "Database(REPOS.MDB)\nThe journal "));
    EXPECT_EQ(files_here(), before);
  }
}

// A writer and a report, each refused by a journal, exit 1 and say why.
void expect_writer_and_report_to_say(const std::string& refusal) {
  const run_result writer = run_program({"qrxsample"});
  EXPECT_EQ(writer.status, 1);
  EXPECT_THAT(writer.output, ::testing::HasSubstr(refusal));
  const run_result report =
      run_program({"qrxmissc", "-L", "run.log", "-R", "TDX", "-O", "out.txt"});
  EXPECT_EQ(report.status, 1);
  EXPECT_THAT(read_file("out.txt"), ::testing::HasSubstr(refusal));
  std::filesystem::remove("run.log");
  std::filesystem::remove("out.txt");
}

// A journal of either database that is a symbolic link, to a file outside the repository or to
// nothing: a writer, a report and qrxunlck refuse it and say so, and nothing is written or made
// through it.
TEST(UnlockRepository, WritesNoJournalThroughALink) {
  scratch_repository repository;
  repository.close();
  const std::string outside = (repository.path() / "outside.txt").string();
  const std::string nowhere = (repository.path() / "nowhere.txt").string();
  for (const char* journal : {"REPOS.mdj", "TDX.mdj"}) {
    for (const std::string& target : {outside, nowhere}) {
      SCOPED_TRACE(std::string(journal) + " to " + target);
      write_file("outside.txt", "the user's own");
      std::filesystem::remove(journal);
      std::filesystem::create_symlink(target, journal);
      const auto before = files_here();
      const std::string refusal = std::string("The journal D:\\") + journal + " is a symbolic link";
      expect_writer_and_report_to_say(refusal);
      const std::string name(journal, std::string_view(journal).find('.'));
      const run_result unlock = run_program({"qrxunlck", name});
      EXPECT_EQ(unlock.status, 1);
      EXPECT_THAT(unlock.output, ::testing::HasSubstr(refusal));
      EXPECT_EQ(files_here(), before);
      EXPECT_EQ(read_file("outside.txt"), "the user's own");
      EXPECT_FALSE(std::filesystem::exists("nowhere.txt"));
      std::filesystem::remove(journal);
    }
  }
}

// A forged journal beside the administration database: a loader and a report say why they cannot
// open the repository, and qrxunlck takes the administration database's journal in hand as it
// does the component database's.
TEST(UnlockRepository, SaysWhyTheAdministrationDatabasesJournalIsRefused) {
  scratch_repository repository;
  repository.close();
  write_file("TDX.mdj", forged_journal({first_area_named("TDX.mdb"),
                                        {.kind = journal_kind::length, .place = 0, .area = 0}}));
  const auto before = files_here();
  const std::string refusal = "The journal D:\\TDX.mdj would cut area 0";
  expect_writer_and_report_to_say(refusal);
  const run_result unlock = run_program({"qrxunlck", "TDX"});
  EXPECT_EQ(unlock.status, 1);
  EXPECT_THAT(unlock.output,
              ::testing::StartsWith(banner +
                                    "Can not undo the interrupted change to Maintenance "
                                    "Database(TDX.MDB)\n" +
                                    refusal));
  EXPECT_EQ(files_here(), before);
}

// One that cannot even be opened: qrxunlck says so, and whose file it is.
TEST(UnlockRepository, SaysWhoseJournalItCannotOpen) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a file of another user";
  scratch_directory scratch;
  write_file("repos.mdb", first_area(400, '~'));
  die_while_changing("repos.mdb");
  ASSERT_EQ(::chown("repos.mdj", 1, 1), 0);
  ASSERT_EQ(::chmod("repos.mdj", 0600), 0);
  const std::string left = read_file("repos.mdb");
  std::filesystem::permissions(".", std::filesystem::perms(0755));
  const run_result unlock = run_program({"/usr/bin/setpriv", "--reuid=2", "--regid=2",
                                         "--clear-groups", bin_directory() / "qrxunlck", "repos"});
  EXPECT_EQ(unlock.status, 1);
  const passwd* owner = ::getpwuid(1);
  ASSERT_NE(owner, nullptr);
  EXPECT_EQ(unlock.output, banner +
                               "Can not open the journal of Maintenance "
                               "Database(REPOS.MDB)\nThe journal D:\\repos.mdj cannot be opened "
                               "for reading and writing; the file\nbelongs to " +
                               owner->pw_name + ".\n");
  EXPECT_EQ(read_file("repos.mdb"), left);
}

}  // namespace
}  // namespace qrx::testing
