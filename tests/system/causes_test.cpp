// On a full disk the programs name the disk: not another program, an in-use mark or a missing
// program, and once rather than for every record that could not be stored.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/cs_records.h"
#include "fault_rounds.h"
#include "repository/component_model.h"
#include "testing/programs.h"
#include "testing/scratch_repository.h"

namespace qrx::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

using command = std::vector<std::string>;

class Causes : public ::testing::Test {
 protected:
  Causes() {
    std::mt19937 chance = seeded_chance();
    for (const char* name : {"A.TXT", "B.TXT"}) {
      write_text(invented_text(chance, name, 20));
      run_whole({"qrxcic", "-T", "TEXT", name});
    }
    repository.close();
  }

  void run_whole(const command& words) {
    repository.close();
    const run_result result = run_program(words);
    ASSERT_EQ(result.status, 0) << words[0] << ": " << result.output;
  }

  // With no file allowed to grow.
  run_result run_on_full_disk(const command& words) {
    repository.close();
    return run_program(words, {.file_size_limit = 0});
  }

  scratch_repository repository;
};

// A journal that cannot be begun is no program that holds the database, nor a load that was
// interrupted: the writer says why, and qrxunlck then finds nothing to do.
TEST_F(Causes, AJournalThatCannotBeBegunIsNamedWithItsCause) {
  const std::vector<std::string> before = repository.contents();
  const command writers[] = {
      {"qrxcic", "-T", "TEXT", "B.TXT"},
      {"qrxunld", "-T", "NOTAG", "A.TXT"},
      {"qrxrelnk", "-T", "TEXT", "-U", ".", "A.TXT"},
      {"qrxxtrct", "-T", "TEXT", "A.TXT"},
  };
  for (const command& words : writers) {
    SCOPED_TRACE(words[0]);
    repository.close();
    fs::remove("REPOS.mdj");
    const run_result result = run_on_full_disk(words);
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.output, HasSubstr("ERROR 657"));
    EXPECT_THAT(result.output, HasSubstr("its disk is full"));
    EXPECT_THAT(result.output, Not(HasSubstr("214")));
    EXPECT_THAT(result.output, Not(HasSubstr("qrxunlck")));
    EXPECT_EQ(repository.contents(), before);
  }
  repository.close();
  const run_result unlocked = run_program({"qrxunlck", "REPOS"});
  EXPECT_THAT(unlocked.output, HasSubstr("Maintenance Database is not locked."));
}

TEST_F(Causes, TheDeleteNamesTheDirectoryOfAScriptThatCannotBeWritten) {
  const run_result result =
      run_on_full_disk({"qrxdel", "-R", "TDX", "-U", "KOLTRIB", "-P", "SECRET", "A.TXT"});
  EXPECT_EQ(result.status, 1);
  EXPECT_THAT(result.output, HasSubstr("ERROR 117: The build script that starts QRXUNLD.EXE could "
                                       "not be written in"));
  EXPECT_THAT(result.output, Not(HasSubstr("115")));
  EXPECT_NE(cs_find(repository.db(), component_schema.SourceFile, "A.TXT"), 0U);
  for (const auto& entry : fs::directory_iterator(".")) {
    EXPECT_THAT(entry.path().filename().string(), Not(HasSubstr(".BLD")));
  }
}

// Wherever the disk fills, the sample gives one line that names it, and stores nothing.
TEST_F(Causes, TheSampleStopsAtTheFirstFailedWriteWithOneMessage) {
  repository.close();
  const auto components = fs::file_size("REPOS.mdb");
  const std::vector<std::string> before = repository.contents();
  const file_snapshot start = snapshot(repository.path());
  int failed = 0;
  for (std::uint64_t room = 0; room <= 160'000; room += 16'000) {
    SCOPED_TRACE(::testing::Message() << room << " bytes of room");
    repository.close();
    const run_result result = run_program({"qrxsample"}, {.file_size_limit = components + room});
    if (result.status != 0) {
      ++failed;
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.output,
                "qrxsample: the database could not be read or written: its disk may be full, or "
                "one of its files damaged\n");
      EXPECT_TRUE(repository.contents() == before);
    }
    repository.close();
    restore(start, repository.path());
  }
  EXPECT_GT(failed, 3);
}

}  // namespace
}  // namespace qrx::testing
