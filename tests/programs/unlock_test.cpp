#include "programs/unlock/unlock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <vector>

#include "engine/cs_area_rules.h"
#include "platform/dos/journal.h"
#include "testing/programs.h"
#include "testing/scratch_directory.h"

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
  EXPECT_EQ(set_lock_byte(*area, lock_state::free), lock_change::failed);
  dos::set_transfer_fault(nullptr);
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

}  // namespace
}  // namespace qrx::testing
