// Work that is cut short, by a kill or by a failed write, and then finished as the manual pages
// say, ends where uninterrupted work ends. The unload of a file and the load of a text are each one
// unit of the journal, so what is cut short is taken back whole: by the program itself, by the next
// writer or by qrxunlck.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/cs_records.h"
#include "fault_rounds.h"
#include "loader/messages.h"
#include "platform/dos/drives.h"
#include "platform/dos/file.h"
#include "portfolio/source.h"
#include "programs/textload/text_loader.h"
#include "programs/unload/unload.h"
#include "qrxsample/payroll.h"
#include "repository/component_model.h"
#include "repository/navigation.h"
#include "testing/programs.h"
#include "testing/scratch_repository.h"

namespace qrx::testing {
namespace {

namespace fs = std::filesystem;

using command = std::vector<std::string>;

// The sample's files of each kind that the unload tells apart: a program, a copybook, a map set, a
// job and a procedure.
const command unload_of_five{"qrxunld",     "-T",          "TAG",        "-U",
                             "LINKS",       "PAYCALC.CBL", "EMPREC.CPY", "PAYSET.BMS",
                             "PAYWEEK.JCL", "PAYPROC.PRC"};

std::string arguments_of(const command& words) {
  std::string arguments;
  for (std::size_t i = 1; i < words.size(); ++i) arguments += (i > 1 ? " " : "") + words[i];
  return arguments;
}

// What a user sees of the repository: its records and links, and the three reports without their
// dates.
struct repository_view {
  std::vector<std::string> contents;
  std::vector<std::string> reports;
  bool operator==(const repository_view&) const = default;
};

std::string report_of(const char* program) {
  fs::remove("out.txt");
  const run_result result =
      run_program({program, "-L", "report.log", "-R", "TDX", "-O", "out.txt"});
  EXPECT_EQ(result.status, 0) << program << ": " << result.output;
  std::istringstream lines(read_file("out.txt"));
  std::string report;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("Generated on:") == std::string::npos) report += line + "\n";
  }
  return report;
}

class CutShort : public ::testing::Test {
 protected:
  CutShort() {
    portfolio::store_payroll(repository.db());
    repository.close();
    fs::create_directory("LINKS");
    start = snapshot(repository.path());
  }

  repository_view view() {
    repository_view seen{.contents = repository.contents()};
    repository.close();
    for (const char* program : {"qrxunrsl", "qrxmissc", "qrxunref"}) {
      seen.reports.push_back(report_of(program));
    }
    return seen;
  }

  void run_whole(const command& words) {
    repository.close();
    const run_result result = run_program(words);
    ASSERT_EQ(result.status, 0) << words[0] << ": " << result.output;
  }

  // The view after an uninterrupted run of the command; the files are put back afterwards.
  repository_view view_after(const command& words) {
    run_whole(words);
    const repository_view whole = view();
    restore(start, repository.path());
    return whole;
  }

  // Finishes as qrxunld(1) says: qrxunlck, or in every other round the next writer alone, puts back
  // what was cut short, and the same unload runs again.
  void finish_unload(int round) {
    repository.close();
    if (round % 2 == 0) {
      const run_result unlocked = run_program({"qrxunlck", "REPOS"});
      EXPECT_EQ(unlocked.status, 0) << unlocked.output;
    }
    run_whole(unload_of_five);
  }

  scratch_repository repository;
  file_snapshot start;
  std::mt19937 chance = seeded_chance();
};

// The writes of a run through the file layer's seam, counted from 1; true fails the write.
class write_seam {
 public:
  explicit write_seam(std::function<bool(int)> fails) : fails_(std::move(fails)) {
    dos::set_transfer_fault([this](dos::transfer direction) {
      return direction == dos::transfer::write && fails_(++writes_);
    });
  }
  ~write_seam() { dos::set_transfer_fault({}); }
  write_seam(const write_seam&) = delete;
  write_seam& operator=(const write_seam&) = delete;

  int writes() const { return writes_; }

 private:
  std::function<bool(int)> fails_;
  int writes_ = 0;
};

// A main function that runs within the test, logging to run.log.
task::start_values started_with(const command& words) {
  kr_max_severity = severity::none;
  fs::remove("run.log");
  return {dos::from_host_path((bin_directory() / words[0]).string()),
          "-L run.log " + arguments_of(words)};
}

// The write numbers to try: every one up to a few hundred, else as many spread evenly.
std::vector<int> points_of(int writes, int rounds) {
  std::vector<int> points;
  const int step = std::max(1, writes / rounds);
  for (int write = 1; write <= writes; write += step) points.push_back(write);
  return points;
}

// The run that is cut short works without a page cache, or with one, whose unit runs from flush
// to flush; the run that finishes it has none.
const std::optional<std::string> page_caches[] = {std::nullopt, "4", "16"};

TEST_F(CutShort, UnloadKilledAtAWriteEndsAsAWholeOneOnceRunAgain) {
  const repository_view whole = view_after(unload_of_five);
  command words = unload_of_five;
  words[0] = (fs::path(QRX_KILLABLE_DIR) / words[0]).string();
  for (const std::optional<std::string>& cache : page_caches) {
    int writes = 0;
    {
      const fs::path count = repository.path() / "writes.count";
      const scoped_variable counting("QRX_COUNT_WRITES", count.string());
      const scoped_variable buffers("BUFFERCOUNT", cache);
      run_whole(words);
      writes = std::stoi(read_file(count));
      restore(start, repository.path());
    }
    ASSERT_GT(writes, 10);
    int rounds = 0;
    for (const int write : points_of(writes, fault_rounds(cache ? 20 : 60))) {
      SCOPED_TRACE(::testing::Message() << "killed at write " << write << " of " << writes
                                        << ", BUFFERCOUNT " << cache.value_or("unset"));
      {
        const scoped_variable fatal("QRX_KILL_AT_WRITE", std::to_string(write));
        const scoped_variable buffers("BUFFERCOUNT", cache);
        const run_result result = run_program(words);
        ASSERT_EQ(result.signal, SIGKILL) << result.output;
      }
      finish_unload(rounds++);
      EXPECT_TRUE(repository.is_sound());
      EXPECT_EQ(view(), whole);
      restore(start, repository.path());
      if (HasFailure()) return;
    }
    std::cout << "BUFFERCOUNT " << cache.value_or("unset") << ": " << rounds << " rounds of "
              << writes << " writes, each killed\n";
  }
}

TEST_F(CutShort, UnloadWithAFailedWriteEndsAsAWholeOneOnceRunAgain) {
  const repository_view whole = view_after(unload_of_five);
  const struct {
    const char* name;
    std::function<bool(int write, int n)> fails;
  } patterns[] = {
      {"write n", [](int write, int n) { return write == n; }},
      {"every write from n on", [](int write, int n) { return write >= n; }},
  };
  for (const std::optional<std::string>& cache : page_caches) {
    int writes = 0;
    {
      const scoped_variable buffers("BUFFERCOUNT", cache);
      const write_seam counting([](int) { return false; });
      ASSERT_EQ(unload_main(started_with(unload_of_five)), 0) << read_file("run.log");
      writes = counting.writes();
      restore(start, repository.path());
    }
    int rounds = 0;
    for (const auto& [name, fails] : patterns) {
      for (const int n : points_of(writes, fault_rounds(cache ? 15 : 40))) {
        SCOPED_TRACE(::testing::Message() << name << ", n = " << n << " of " << writes
                                          << ", BUFFERCOUNT " << cache.value_or("unset"));
        int status = 0;
        {
          const scoped_variable buffers("BUFFERCOUNT", cache);
          const write_seam disk([&](int write) { return fails(write, n); });
          status = unload_main(started_with(unload_of_five));
        }
        EXPECT_EQ(status, 1) << read_file("run.log");
        // The link file goes through the same disk.
        EXPECT_THAT(read_file("run.log"), ::testing::AnyOf(::testing::HasSubstr("ERROR 670"),
                                                           ::testing::HasSubstr("ERROR 217")));
        finish_unload(rounds++);
        EXPECT_TRUE(repository.is_sound());
        EXPECT_EQ(view(), whole);
        restore(start, repository.path());
        if (HasFailure()) return;
      }
    }
    std::cout << "BUFFERCOUNT " << cache.value_or("unset") << ": " << rounds << " rounds of "
              << writes << " writes\n";
  }
}

// The repository's copy of a file's text goes only with an unload that is kept: one that is taken
// back leaves the file loaded, and so its copy. The last writes, which end the unit, matter most.
TEST_F(CutShort, AnUnloadTakenBackKeepsTheStoredCopy) {
  const command words{(fs::path(QRX_KILLABLE_DIR) / "qrxunld").string(), "-T", "NOTAG",
                      "PAYCALC.CBL"};
  int writes = 0;
  {
    const fs::path count = repository.path() / "writes.count";
    const scoped_variable counting("QRX_COUNT_WRITES", count.string());
    write_file("SOURCE/PAYCALC.CBL", "text");
    run_whole(words);
    writes = std::stoi(read_file(count));
    ASSERT_FALSE(fs::exists("SOURCE/PAYCALC.CBL"));
    restore(start, repository.path());
  }
  std::vector<int> points = points_of(writes, fault_rounds(20));
  for (int write = std::max(1, writes - 30); write <= writes; ++write) points.push_back(write);
  int taken_back = 0;
  for (const int write : points) {
    SCOPED_TRACE(::testing::Message() << "killed at write " << write << " of " << writes);
    write_file("SOURCE/PAYCALC.CBL", "text");
    {
      const scoped_variable fatal("QRX_KILL_AT_WRITE", std::to_string(write));
      ASSERT_EQ(run_program(words).signal, SIGKILL);
    }
    run_whole({"qrxunlck", "REPOS"});
    const bool loaded = cs_find(repository.db(), component_schema.SourceFile, "PAYCALC.CBL") != 0;
    taken_back += loaded ? 1 : 0;
    EXPECT_EQ(fs::exists("SOURCE/PAYCALC.CBL"), loaded);
    repository.close();
    restore(start, repository.path());
    if (HasFailure()) return;
  }
  EXPECT_GT(taken_back, 0);
}

// A relink whose write fails is taken back whole, and keeps its link file for the next run, which
// then ends as an undisturbed relink ends.
TEST_F(CutShort, RelinkWithAFailedWriteKeepsItsLinkFileForTheNextRun) {
  const text_file text = invented_text(chance, "V.TXT", 30);
  write_text(text);
  run_whole({"qrxcic", "-T", "TEXT", text.name});
  cs_handle* db = repository.db();
  const dbkey tag = portfolio::add_record(db, component_schema.Tag, "RED");
  dbkey construct = cs_find(db, component_schema.SourceFile, text.name);
  for (int each = 0; each < 5 && construct != 0; ++each) {
    construct = first_related(db, construct, component_schema.hasNext);
    if (each % 2 == 0) portfolio::add_link(db, tag, component_schema.hasCollection, construct);
  }
  run_whole({"qrxunld", "-T", "TAG", "-U", "LINKS", text.name});
  run_whole({"qrxcic", "-T", "TEXT", text.name});
  repository.close();
  start = snapshot(repository.path());
  const command relink{"qrxrelnk", "-T", "TEXT", "-U", "LINKS", text.name};
  run_whole(relink);
  const std::vector<std::string> whole = repository.contents();
  repository.close();
  ASSERT_FALSE(fs::exists("LINKS/V.XTR"));
  restore(start, repository.path());

  command killable = relink;
  killable[0] = (fs::path(QRX_KILLABLE_DIR) / killable[0]).string();
  int writes = 0;
  {
    const fs::path count = repository.path() / "writes.count";
    const scoped_variable counting("QRX_COUNT_WRITES", count.string());
    run_whole(killable);
    writes = std::stoi(read_file(count));
    restore(start, repository.path());
  }
  int failed = 0;
  for (int n = 1; n <= writes; ++n) {
    SCOPED_TRACE(::testing::Message() << "write " << n << " of " << writes << " failed");
    {
      const scoped_variable failing("QRX_FAIL_AT_WRITE", std::to_string(n));
      if (run_program(killable).status != 0) ++failed;
    }
    // The mark that a failed write may leave is cleared as qrxrelnk(1) says. Links that were not
    // kept still have their link file.
    run_whole({"qrxunlck", "REPOS"});
    if (repository.contents() != whole) {
      EXPECT_TRUE(fs::exists("LINKS/V.XTR"));
      run_whole(relink);
    }
    EXPECT_EQ(repository.contents(), whole);
    repository.close();
    restore(start, repository.path());
    if (HasFailure()) break;
  }
  EXPECT_GT(failed, 0);
  std::cout << writes << " writes, " << failed << " of whose failures failed the relink\n";
}

// The documented recovery of a load that was cut short, qrxunlck and then qrxunld of the file,
// leaves no record of it, and the load then runs whole.
TEST_F(CutShort, TextLoadFailingFromAWriteOnLeavesNothingOnceRecovered) {
  const text_file text = invented_text(chance, "NOTES.TXT", 40);
  write_text(text);
  start = snapshot(repository.path());
  const command load{"qrxcic", "-T", "TEXT", text.name};
  const std::vector<std::string> before = repository.contents();
  int writes = 0;
  {
    const write_seam counting([](int) { return false; });
    repository.close();
    ASSERT_EQ(text_loader_main(started_with(load)), 0) << read_file("run.log");
    writes = counting.writes();
    restore(start, repository.path());
  }
  int rounds = 0;
  for (const int n : points_of(writes, fault_rounds(60))) {
    SCOPED_TRACE(::testing::Message() << "writes from " << n << " of " << writes << " fail");
    repository.close();
    int status = 0;
    {
      const write_seam disk([n](int write) { return write >= n; });
      status = text_loader_main(started_with(load));
    }
    ++rounds;
    EXPECT_EQ(status, 1) << read_file("run.log");
    run_whole({"qrxunlck", "REPOS"});
    run_whole({"qrxunld", "-T", "NOTAG", text.name});
    EXPECT_TRUE(repository.is_sound());
    std::vector<std::string> left = repository.contents();
    std::erase_if(left, [](const std::string& line) { return line.starts_with("LastCode "); });
    std::vector<std::string> wanted = before;
    std::erase_if(wanted, [](const std::string& line) { return line.starts_with("LastCode "); });
    EXPECT_EQ(left, wanted);
    run_whole(load);
    EXPECT_EQ(loaded_lines(repository.db(), text.name, text.lines.size() + 1), text.lines);
    repository.close();
    restore(start, repository.path());
    if (HasFailure()) break;
  }
  std::cout << rounds << " rounds of " << writes << " writes\n";
}

}  // namespace
}  // namespace qrx::testing
