// qrxcrtdb killed at a chosen write, as SIGKILL or the out-of-memory killer would end it, and then
// run again: the second run makes the repository that a run that was never stopped makes, and
// never touches one that was whole.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <thread>

#include "fault_rounds.h"
#include "platform/dos/file.h"
#include "testing/programs.h"
#include "testing/scratch_directory.h"
#include "testing/structure_check.h"

namespace qrx::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

using command = std::vector<std::string>;

// The component database in a directory of its own, to show that each is made beside its place.
const command creation{"qrxcrtdb", "-N", "100", "-D", "DB\\INV", "-T", "COBOL=QRXCOB"};

command killable(command words) {
  words[0] = (fs::path(QRX_KILLABLE_DIR) / words[0]).string();
  return words;
}

// What a run leaves: every file and directory, what the two databases hold, and who may read the
// administration database, which holds the passwords.
struct outcome {
  std::set<std::string> names;
  std::vector<std::string> admin;
  std::vector<std::string> components;
  fs::perms admin_access = fs::perms::unknown;

  bool operator==(const outcome&) const = default;
};

void PrintTo(const outcome& seen, std::ostream* out) {
  for (const std::string& name : seen.names) *out << name << ' ';
  *out << "and " << seen.admin.size() << " + " << seen.components.size() << " lines";
}

outcome outcome_here() {
  outcome seen;
  for (const auto& entry : fs::recursive_directory_iterator(".")) {
    seen.names.insert(entry.path().lexically_relative(".").string());
  }
  if (fs::exists("TDX.mdb")) {
    seen.admin = list_database("TDX");
    seen.admin_access = fs::status("TDX.mdb").permissions();
  }
  if (fs::exists("DB/INV.mdb")) seen.components = list_database("DB\\INV");
  return seen;
}

class CreationKills : public ::testing::Test {
 protected:
  CreationKills() {
    fs::create_directory("DB");
    const fs::path count = directory.path() / "writes.count";
    {
      const scoped_variable counting("QRX_COUNT_WRITES", count.string());
      const run_result whole = run_program(killable(creation));
      EXPECT_EQ(whole.status, 0) << whole.output;
    }
    writes = std::stoi(read_file(count));
    fs::remove(count);
    unkilled = outcome_here();
    EXPECT_EQ(unkilled.names, (std::set<std::string>{"DB", "DB/INV.mdb", "SOURCE", "TDX.mdb"}));
    EXPECT_EQ(unkilled.admin_access & fs::perms::others_all, fs::perms::none);
    empty_directory();
  }

  void TearDown() override {
    if (rounds == 0) return;
    std::cout << rounds << " rounds, " << kills << " of them killed, " << faulty
              << " of them with faults\n";
  }

  void empty_directory() {
    for (const auto& entry : fs::directory_iterator(directory.path())) fs::remove_all(entry);
    fs::create_directory("DB");
  }

  // Only the killable copy dies at the write; a write beyond its last lets it end.
  void kill_at(const command& words, int write) {
    const scoped_variable fatal("QRX_KILL_AT_WRITE", std::to_string(write));
    const run_result result = run_program(killable(words));
    if (result.signal == SIGKILL) {
      ++kills;
    } else {
      EXPECT_EQ(result.status, 0) << result.output;
    }
  }

  // The next run makes the repository. A run that died once it had put the repository in place,
  // which only a real signal can do, leaves it whole; the next run then leaves it as it is.
  void expect_made_again(bool may_be_in_place = false) {
    const bool is_in_place = may_be_in_place && fs::exists("TDX.mdb");
    const run_result again = run_program(creation);
    if (is_in_place) {
      EXPECT_EQ(again.status, 1);
      EXPECT_THAT(again.output, HasSubstr("TDX.mdb exists already"));
    } else {
      EXPECT_EQ(again.status, 0) << again.output;
      EXPECT_EQ(again.output, "");
    }
    EXPECT_TRUE(is_sound_database("TDX"));
    EXPECT_TRUE(is_sound_database("DB\\INV"));
    EXPECT_EQ(outcome_here(), unkilled);
  }

  // Kills the run at the write, and its retry too when `retry_dies_at` says where; then the next
  // run must make the repository whole.
  void round(int write, std::optional<int> retry_dies_at = std::nullopt) {
    SCOPED_TRACE(::testing::Message() << "killed at write " << write << " of " << writes
                                      << ", its retry at " << retry_dies_at.value_or(0));
    const auto* result_so_far = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    const int failures_before = result_so_far->total_part_count();
    ++rounds;
    kill_at(creation, write);
    if (retry_dies_at) kill_at(creation, *retry_dies_at);
    expect_made_again();
    empty_directory();
    if (result_so_far->total_part_count() > failures_before) ++faulty;
  }

  // A few rounds that went wrong show the fault; the rest would only repeat it.
  bool goes_on() const { return faulty < 3; }

  scratch_directory directory;
  scoped_variable password{"QRX_PASSWORD", "secret"};
  std::mt19937 chance = seeded_chance();
  int writes = 0;
  outcome unkilled;
  int rounds = 0;
  int kills = 0;
  int faulty = 0;
};

// A run makes some thousands of writes, so the kills go to every nth, from a place that the seed
// chooses, and to each of the first and the last few, where it notes its progress and ends. Every
// other round kills the retry too.
TEST_F(CreationKills, LeaveARunThatIsMadeAgainWhole) {
  ASSERT_GT(writes, 100);
  std::set<int> chosen{1, 2, 3, writes - 2, writes - 1, writes};
  const int step = std::max(1, writes / fault_rounds(200));
  for (int write = chance_between(chance, 1, step); write <= writes; write += step) {
    chosen.insert(write);
  }
  bool kills_the_retry = false;
  for (const int write : chosen) {
    if (!goes_on()) break;
    if (kills_the_retry) {
      round(write, chance_between(chance, 1, writes));
    } else {
      round(write);
    }
    kills_the_retry = !kills_the_retry;
  }
  EXPECT_EQ(kills, rounds + rounds / 2);
}

// A write that fails, at any of a run's writes, fails the run, which names the disk; the next run
// then makes the repository that an undisturbed run makes.
TEST_F(CreationKills, AFailedWriteFailsTheRunAndARetryMakesItWhole) {
  std::set<int> chosen{1, 2, 3, writes - 2, writes - 1, writes};
  const int step = std::max(1, writes / fault_rounds(200));
  for (int write = chance_between(chance, 1, step); write <= writes; write += step) {
    chosen.insert(write);
  }
  for (const int write : chosen) {
    if (!goes_on()) break;
    SCOPED_TRACE(::testing::Message() << "write " << write << " of " << writes << " failed");
    const auto* result_so_far = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    const int failures_before = result_so_far->total_part_count();
    ++rounds;
    {
      const scoped_variable failing("QRX_FAIL_AT_WRITE", std::to_string(write));
      const run_result failed = run_program(killable(creation));
      EXPECT_EQ(failed.status, 1) << failed.output;
      EXPECT_THAT(failed.output, HasSubstr("; check the free space on the disk")) << failed.output;
    }
    expect_made_again();
    empty_directory();
    if (result_so_far->total_part_count() > failures_before) ++faulty;
  }
}

// Real SIGKILLs at random instants, which also fall between the renames and removals where no write
// is. A few rounds by default; QRX_FAULT_ROUNDS=1000 makes it a campaign.
TEST_F(CreationKills, ByRealSignalsLeaveARunThatIsMadeAgainWhole) {
  for (int each = fault_rounds(10); each > 0 && goes_on(); --each) {
    const int delay = chance_between(chance, 0, 6'000);
    SCOPED_TRACE(::testing::Message() << "killed after " << delay << " microseconds");
    const auto* result_so_far = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    const int failures_before = result_so_far->total_part_count();
    ++rounds;
    const started_program program = start_program(creation);
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    ::kill(program.process, SIGKILL);
    const run_result result = wait_for(program);
    if (result.signal == SIGKILL) {
      ++kills;
      expect_made_again(true);
    } else {
      EXPECT_EQ(result.status, 0) << result.output;
      EXPECT_EQ(outcome_here(), unkilled);
    }
    empty_directory();
    if (result_so_far->total_part_count() > failures_before) ++faulty;
  }
}

// After its last write a run only renames and removes, where no write can stop it; so the
// states that it can die in there are made by hand, from one that died at that last write.
class DeathsWithoutAWrite : public CreationKills {
 protected:
  DeathsWithoutAWrite() {
    kill_at(creation, writes);
    write_file("TDX.unfinished/PROGRESS", read_file("TDX.unfinished/PROGRESS") + "PLACING\n");
  }
};

TEST_F(DeathsWithoutAWrite, BeforeTheRepositoryIsInPlaceLeaveItToBeMadeAgain) {
  expect_made_again();
  empty_directory();

  kill_at(creation, writes);
  write_file("TDX.unfinished/PROGRESS", read_file("TDX.unfinished/PROGRESS") + "PLACING\n");
  fs::rename("DB/INV.unfinished/INV.mdb", "DB/INV.mdb");
  expect_made_again();
}

TEST_F(DeathsWithoutAWrite, AfterItLeaveTheRepositoryAsItIs) {
  fs::rename("DB/INV.unfinished/INV.mdb", "DB/INV.mdb");
  fs::rename("TDX.unfinished/TDX.mdb", "TDX.mdb");
  const std::string components = read_file("DB/INV.mdb");
  const std::string admin = read_file("TDX.mdb");

  const run_result again = run_program(creation);
  EXPECT_EQ(again.status, 1);
  EXPECT_THAT(again.output, HasSubstr("TDX.mdb exists already"));
  EXPECT_EQ(outcome_here(), unkilled);
  EXPECT_TRUE(read_file("DB/INV.mdb") == components);
  EXPECT_TRUE(read_file("TDX.mdb") == admin);
}

// What a dead run left is cleared only by a run that would make the same, and not while its
// PROGRESS is held or is not as a run writes it; until then nothing changes.
TEST_F(CreationKills, ClearOnlyWhatARunThatDiedMade) {
  kill_at(creation, writes);
  const file_snapshot left = snapshot(directory.path());
  const auto expect_refused = [&](const command& words, const std::string& reason) {
    SCOPED_TRACE(reason);
    const run_result refused = run_program(words);
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.output, HasSubstr(reason));
    EXPECT_EQ(snapshot(directory.path()), left);
  };
  expect_refused({"qrxcrtdb", "-N", "100", "-D", "OTHER"}, "with those");
  fs::create_directory("ELSEWHERE");
  fs::current_path("ELSEWHERE");
  expect_refused({"qrxcrtdb", "-R", "..\\TDX", "-D", "..\\DB\\INV"}, "with those");
  fs::current_path(directory.path());
  fs::remove("ELSEWHERE");
  {
    dos::owned_file progress = dos::open_file("TDX.unfinished\\PROGRESS");
    ASSERT_TRUE(progress);
    dos::seek(*progress, 0);
    ASSERT_TRUE(dos::lock_range(*progress, 1));
    expect_refused(creation, "another qrxcrtdb is making TDX.mdb");
  }

  const std::string progress = read_file("TDX.unfinished/PROGRESS");
  for (const std::string& damaged : {progress + "MORE\n", progress.substr(0, progress.size() - 1),
                                     std::string("DBPATH D:\\DB\\INV\n")}) {
    write_file("TDX.unfinished/PROGRESS", damaged);
    const file_snapshot before = snapshot(directory.path());
    const run_result refused = run_program(creation);
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.output, HasSubstr("is not as qrxcrtdb writes it"));
    EXPECT_EQ(snapshot(directory.path()), before);
  }
  write_file("TDX.unfinished/PROGRESS", progress);
  expect_made_again();
}

// A user's directory where a run would make the component database is refused; a run killed at any
// of its writes, or by a real signal at any instant, and its retry, leave it and what it holds as
// they were.
TEST_F(CreationKills, LeaveAUsersDirectoryOfTheWorkDirectorysNameAlone) {
  const auto lay_out = [this] {
    empty_directory();
    fs::create_directory("DB/INV.unfinished");
    write_file("DB/INV.unfinished/INV.mdb", "the user's own");
  };
  lay_out();
  const fs::path count = directory.path() / "../refused.count";
  {
    const scoped_variable counting("QRX_COUNT_WRITES", count.string());
    const run_result refused = run_program(killable(creation));
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.output, HasSubstr("INV.unfinished exists already"));
  }
  const int refused_writes = std::stoi(read_file(count));
  fs::remove(count);
  const auto expect_left_alone = [] {
    for (int retry = 0; retry < 2; ++retry) {
      const run_result again = run_program(creation);
      EXPECT_EQ(again.status, 1);
      EXPECT_THAT(again.output, HasSubstr("INV.unfinished exists already"));
      EXPECT_EQ(read_file("DB/INV.unfinished/INV.mdb"), "the user's own");
    }
  };
  for (int write = 1; write <= refused_writes + 1; ++write) {
    SCOPED_TRACE(::testing::Message() << "killed at write " << write);
    lay_out();
    const scoped_variable fatal("QRX_KILL_AT_WRITE", std::to_string(write));
    run_program(killable(creation));
    expect_left_alone();
  }
  for (int each = fault_rounds(40); each > 0 && goes_on(); --each) {
    const int delay = chance_between(chance, 0, 3'000);
    SCOPED_TRACE(::testing::Message() << "killed after " << delay << " microseconds");
    const auto* result_so_far = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    const int failures_before = result_so_far->total_part_count();
    ++rounds;
    lay_out();
    const started_program program = start_program(creation);
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    ::kill(program.process, SIGKILL);
    kills += wait_for(program).signal == SIGKILL ? 1 : 0;
    expect_left_alone();
    if (result_so_far->total_part_count() > failures_before) ++faulty;
  }
  fs::remove_all("DB/INV.unfinished");
  expect_made_again();
}

// A directory where a dead run made a database that is now a link leads to someone else's files:
// the retry leaves them, and what the link is, for its user to look at.
TEST_F(CreationKills, ClearNothingThroughALink) {
  for (const std::string work : {"DB/INV.unfinished", "TDX.unfinished"}) {
    SCOPED_TRACE(work);
    kill_at(creation, writes);
    fs::rename(work, "KEPT");
    write_file("KEPT/INV.mdb", "precious");
    fs::create_directory_symlink(directory.path() / "KEPT", work);
    const auto names_kept = [] {
      std::set<std::string> names;
      for (const auto& entry : fs::directory_iterator("KEPT")) names.insert(entry.path().string());
      return names;
    };
    const std::set<std::string> kept = names_kept();

    const run_result refused = run_program(creation);
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.output, HasSubstr("unfinished"));
    EXPECT_EQ(names_kept(), kept);
    EXPECT_EQ(read_file("KEPT/INV.mdb"), "precious");
    EXPECT_TRUE(fs::is_symlink(work));
    empty_directory();
  }
}

}  // namespace
}  // namespace qrx::testing
