// The text loader and the unload program, ended by a signal at a random moment. Afterwards the
// unlock tool clears the mark, every other file is whole, and the interrupted file can be unloaded
// and loaded again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <thread>

#include "engine/cs_records.h"
#include "fault_rounds.h"
#include "repository/component_model.h"
#include "testing/programs.h"
#include "testing/scratch_repository.h"

namespace qrx::testing {
namespace {

using std::chrono::microseconds;
using clock = std::chrono::steady_clock;

// Measures how long whole loads and unloads take per line, then uses that cost to pick a moment at
// which to signal a running program. Each timed run renews the cost that later interruptions draw
// their wait from, and the texts held in memory are what the database is compared with. The rounds
// share one repository and one source of chance, so each starts from what the last one left. The
// repository is closed before each program starts.
class Interrupts : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_TRUE(repository.is_sound()); }

  // Runs a command to its end, and keeps how long a line of it took.
  void run_whole(const std::vector<std::string>& command, const text_file& file,
                 double& microseconds_a_line) {
    repository.close();
    const auto start = clock::now();
    const run_result result = run_program(command);
    const auto took = std::chrono::duration_cast<microseconds>(clock::now() - start);
    // A failure returns from this function alone: the cost keeps its old value and the caller
    // carries on.
    ASSERT_EQ(result.status, 0) << command[0] << ": " << result.output;
    microseconds_a_line =
        static_cast<double>(took.count()) / static_cast<double>(file.lines.size());
  }

  void load(const text_file& file) {
    run_whole({"qrxcic", "-T", "TEXT", file.name}, file, load_cost);
  }
  void unload(const text_file& file) {
    run_whole({"qrxunld", "-T", "NOTAG", file.name}, file, unload_cost);
  }

  void expect_whole(const text_file& file) {
    // The limit is one above the expected count, so a chain with a surplus line differs instead of
    // being cut to match.
    EXPECT_EQ(loaded_lines(repository.db(), file.name, file.lines.size() + 1), file.lines)
        << file.name;
  }

  // Starts the command and sends the signal after a while that may well outlast it.
  void interrupt(const std::vector<std::string>& command, double expected_microseconds) {
    repository.close();
    const int signal = chance_between(chance, 0, 1) == 0 ? SIGINT : SIGTERM;
    // An expected 50000 microseconds gives a wait of 0 to 60000. The bound rests on measured time,
    // so the same seed may give another wait.
    const auto wait =
        microseconds(chance_between(chance, 0, static_cast<int>(expected_microseconds * 1.2)));
    const started_program program = start_program(command);
    std::this_thread::sleep_for(wait);
    ::kill(program.process, signal);
    const run_result result = wait_for(program);
    if (result.signal == signal) ++interrupted;
    // Dying of the signal sent, or finishing first with status 0, passes; an error status or
    // another signal fails.
    EXPECT_TRUE(result.signal == signal || (result.signal == 0 && result.status == 0))
        << command[0] << " ended with status " << result.status << ", signal " << result.signal
        << ":\n"
        << result.output;
  }

  scratch_repository repository;
  std::mt19937 chance = seeded_chance();
  double load_cost = 0;
  double unload_cost = 0;
  int interrupted = 0;
};

TEST_F(Interrupts, LeaveTheOtherFilesWholeAndTheirOwnReadyToLoadAgain) {
  std::vector<text_file> files;
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) {
    files.push_back(invented_text(chance, name, chance_between(chance, 1000, 5000)));
    write_text(files.back());
    load(files.back());
  }
  // Sets the unload cost, which would otherwise be 0 and allow no wait; the load then puts the
  // file back.
  unload(files[0]);
  load(files[0]);

  const int rounds = fault_rounds(12);
  for (int round = 0; round < rounds && !HasFailure(); ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    // A reference, so a new text assigned below also replaces the expected one in the list.
    text_file& victim = files[static_cast<std::size_t>(chance_between(chance, 0, 2))];
    const double lines = static_cast<double>(victim.lines.size());
    if (chance_between(chance, 0, 1) == 0) {
      interrupt({"qrxunld", "-T", "NOTAG", victim.name}, unload_cost * lines);
    } else {
      unload(victim);
      victim = invented_text(chance, victim.name, chance_between(chance, 1000, 5000));
      write_text(victim);
      interrupt({"qrxcic", "-T", "TEXT", victim.name},
                load_cost * static_cast<double>(victim.lines.size()));
    }

    repository.close();
    const run_result unlocked = run_program({"qrxunlck", "REPOS"});
    EXPECT_EQ(unlocked.status, 0) << unlocked.output;
    ASSERT_TRUE(repository.is_sound());
    for (const text_file& file : files) {
      if (&file != &victim) expect_whole(file);
    }

    // Must succeed however much of the file the signal left; the load below restores all three
    // files for the next round.
    unload(victim);
    EXPECT_EQ(cs_find(repository.db(), component_schema.SourceFile, victim.name), 0U);
    load(victim);
    expect_whole(victim);
  }
  EXPECT_GT(interrupted, 0);
  std::cout << rounds << " rounds, " << interrupted << " of them interrupted\n";
}

}  // namespace
}  // namespace qrx::testing
