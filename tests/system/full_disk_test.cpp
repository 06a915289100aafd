// The disk fills at a random moment of a load: the loader says so, exits 1, and the files loaded
// before are whole. Under a page cache, what was done since the cache was last flushed is taken
// back whole.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <set>

#include "engine/cs_journal.h"
#include "engine/cs_records.h"
#include "engine/cs_writers.h"
#include "fault_rounds.h"
#include "platform/dos/drives.h"
#include "platform/dos/file.h"
#include "programs/textload/text_loader.h"
#include "programs/unload/unload.h"
#include "repository/component_model.h"
#include "testing/captured_log.h"
#include "testing/file_bytes.h"
#include "testing/programs.h"
#include "testing/scratch_repository.h"

namespace qrx::testing {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(FullDisk, StopsALoadWithAnErrorAndKeepsTheEarlierFiles) {
  scratch_repository repository;
  std::mt19937 chance = seeded_chance();
  repository.close();
  const auto empty = std::filesystem::file_size("REPOS.mdb");
  std::vector<text_file> earlier;
  std::size_t lines = 0;
  for (const char* name : {"A.TXT", "B.TXT"}) {
    earlier.push_back(invented_text(chance, name, chance_between(chance, 500, 3000)));
    lines += earlier.back().lines.size();
    write_text(earlier.back());
    ASSERT_EQ(run_program({"qrxcic", "-T", "TEXT", name}).status, 0);
  }
  const auto bytes_a_line =
      static_cast<int>((std::filesystem::file_size("REPOS.mdb") - empty) / lines) + 1;
  // Each round starts from here, so that every load has to make the file grow.
  const std::string components = read_file("REPOS.mdb");
  const std::string administration = read_file("TDX.mdb");

  const int rounds = fault_rounds(12);
  int stopped = 0;
  for (int round = 0; round < rounds && !HasFailure(); ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    const text_file next = invented_text(chance, "NEXT.TXT", chance_between(chance, 200, 4000));
    write_text(next);
    repository.close();
    const int growth = bytes_a_line * static_cast<int>(next.lines.size());
    const std::uint64_t room =
        components.size() + static_cast<std::uint64_t>(chance_between(chance, 0, growth * 6 / 5));
    const run_result result =
        run_program({"qrxcic", "-T", "TEXT", next.name}, {.file_size_limit = room});
    ASSERT_EQ(result.signal, 0) << result.output;
    if (result.status == 0) {
      EXPECT_EQ(loaded_lines(repository.db(), next.name, next.lines.size() + 1), next.lines);
    } else {
      ++stopped;
      EXPECT_EQ(result.status, 1);
      EXPECT_THAT(result.output, HasSubstr("ERROR ")) << result.output;
      EXPECT_FALSE(cs_isinuse(repository.db()));
    }
    ASSERT_TRUE(repository.is_sound());
    for (const text_file& file : earlier) {
      EXPECT_EQ(loaded_lines(repository.db(), file.name, file.lines.size() + 1), file.lines)
          << file.name;
    }

    repository.close();
    const run_result unloaded = run_program({"qrxunld", "-T", "NOTAG", next.name});
    EXPECT_EQ(unloaded.status, 0) << unloaded.output;
    EXPECT_EQ(cs_find(repository.db(), component_schema.SourceFile, next.name), 0U);
    repository.close();
    write_file("REPOS.mdb", components);
    write_file("TDX.mdb", administration);
  }
  EXPECT_GT(stopped, 0);
  std::cout << rounds << " rounds, " << stopped << " of them stopped\n";
  EXPECT_TRUE(repository.is_sound());
}

// The area files of both databases, by name.
file_bytes area_files_here() {
  file_bytes files;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    if (entry.path().extension() == ".mdb") {
      files[entry.path().filename()] = read_file(entry.path());
    }
  }
  return files;
}

// Whether the program has a database open with a unit of work under way. While it has none, the
// files are as they were at the last flush of each cache.
bool unit_under_way() {
  for (cs_handle* db = open_databases; db != nullptr; db = db->next_open) {
    if (unit_is_open(db)) return true;
  }
  return false;
}

// A disk whose writes fail as `fails` says, by their numbers from 1, whatever file they are for:
// an area or a journal, a write of a unit or of its undoing. It keeps the files as they were at the
// last flush before the first failure.
class failing_disk {
 public:
  explicit failing_disk(std::function<bool(int)> fails) : fails_(std::move(fails)) {
    dos::set_transfer_fault([this](dos::transfer direction) {
      if (direction != dos::transfer::write) return false;
      if (!unit_under_way()) last_flush_ = area_files_here();
      if (!fails_(++writes_)) return false;
      if (!at_failure_) at_failure_ = last_flush_;
      return true;
    });
  }
  ~failing_disk() { dos::set_transfer_fault({}); }
  failing_disk(const failing_disk&) = delete;
  failing_disk& operator=(const failing_disk&) = delete;

  int writes() const { return writes_; }

  // Nothing when no write failed.
  const std::optional<file_bytes>& at_failure() const { return at_failure_; }

 private:
  std::function<bool(int)> fails_;
  int writes_ = 0;
  file_bytes last_flush_;
  std::optional<file_bytes> at_failure_;
};

// For a main function that runs within the test, and logs to run.log.
task::start_values started_with(const std::string& arguments) {
  kr_max_severity = severity::none;
  return {dos::from_host_path((bin_directory() / "program").string()), "-L run.log " + arguments};
}

struct failure_pattern {
  const char* name;
  std::function<bool(int write, int n)> fails;
};

// Once alone; again and again, which sooner or later fails the writes that take a unit back; three
// in a row, after which the writes succeed again; and for good, as on a disk that stays full.
const failure_pattern failure_patterns[] = {
    {"write n", [](int write, int n) { return write == n; }},
    {"every nth write", [](int write, int n) { return write % n == 0; }},
    {"writes n to n + 2", [](int write, int n) { return write >= n && write < n + 3; }},
    {"every write from n on", [](int write, int n) { return write >= n; }},
};

TEST(FullDisk, UnderAPageCacheGoesBackToTheLastFlush) {
  scratch_repository repository;
  std::mt19937 chance = seeded_chance();
  for (const char* name : {"A.TXT", "B.TXT", "V.TXT"}) {
    write_text(invented_text(chance, name, 300));
    repository.close();
    ASSERT_EQ(run_program({"qrxcic", "-T", "TEXT", name}).status, 0);
  }
  write_text(invented_text(chance, "NEXT.TXT", 300));
  repository.close();
  const file_snapshot start = snapshot(repository.path());
  // The messages that the run gives: the disk is the cause, and a load gives no other.
  const struct {
    const char* name;
    std::function<int()> main;
    ::testing::Matcher<const std::vector<int>&> messages;
  } runs[] = {
      {"a load", [] { return text_loader_main(started_with("-T TEXT NEXT.TXT")); },
       ElementsAre(47, 670)},
      {"an unload", [] { return unload_main(started_with("-T NOTAG V.TXT")); },
       AllOf(Contains(670), Not(Contains(661)), Not(Contains(214)))},
  };
  int rounds = 0;
  int recovered = 0;
  for (const char* buffers : {"4", "8", "16"}) {
    const scoped_variable cache("BUFFERCOUNT", buffers);
    for (const auto& [name, run, messages] : runs) {
      int writes = 0;
      restore(start, repository.path());
      {
        const failing_disk counting([](int) { return false; });
        ASSERT_EQ(run(), 0) << read_file("run.log");
        writes = counting.writes();
      }
      std::set<int> table{1, 2, 3, 4, 5, 7, 10, 16, 25, 40, 64, 100, writes - 1, writes};
      for (int part = 2; part <= 8; ++part) table.insert(writes / part);
      for (int more = fault_rounds(6); more > 0; --more) {
        table.insert(chance_between(chance, 1, writes));
      }
      for (const failure_pattern& pattern : failure_patterns) {
        for (const int n : table) {
          SCOPED_TRACE(::testing::Message() << name << ", BUFFERCOUNT " << buffers << ", "
                                            << pattern.name << ", n = " << n << " of " << writes);
          restore(start, repository.path());
          std::optional<file_bytes> last_flush;
          int status = 0;
          {
            const failing_disk disk([&](int write) { return pattern.fails(write, n); });
            status = run();
            last_flush = disk.at_failure();
          }
          ++rounds;
          ASSERT_TRUE(last_flush);
          const std::string log = read_file("run.log");
          EXPECT_EQ(status, 1) << log;
          EXPECT_THAT(captured_log::numbers_in(log), messages) << log;
          // A unit whose undoing failed too is left for the next program.
          if (!same_files(area_files_here(), *last_flush)) ++recovered;
          repository.session();
          repository.close();
          ASSERT_TRUE(same_files(area_files_here(), *last_flush)) << log;
          ASSERT_TRUE(repository.is_sound()) << log;
        }
      }
    }
  }
  std::cout << rounds << " rounds, " << recovered << " of them put right by the next program\n";
}

}  // namespace
}  // namespace qrx::testing
