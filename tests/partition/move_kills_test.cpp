// A move of an area that dies at some instant, as SIGKILL or a crash would end it: the database
// still opens with every area and record, and a later try of the same move succeeds.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <map>
#include <vector>

#include "partition/fixture.h"
#include "partition/flush_fault.h"
#include "platform/dos/file.h"
#include "qrxsample/payroll.h"

namespace qrx::testing {
namespace {

namespace fs = std::filesystem;

const std::string old_file = "d:\\old\\area2.mdb";
const std::string new_file = "D:\\new\\AREA2.MDB";
const texts taken = {
    "The file AREA2.MDB exists in new path D:\\new. Please specify a different path."};

[[noreturn]] void die() {
  std::raise(SIGKILL);
  std::abort();
}

// A repository whose second area, in D:\old, holds the sample portfolio, and an empty D:\new.
class MoveKills : public ::testing::Test {
 protected:
  MoveKills() {
    script = {};
    fs::create_directory("new");
    dos::reload_drives();
    give_areas(repository, {old_file});
    portfolio::store_payroll(repository.db());
    before = repository.contents();
    start = snapshot(root);
  }

  ~MoveKills() override {
    flush_fault = {};
    dos::set_transfer_fault({});
  }

  // The move, in a child that `arm` has made ready to die; the signal that ended it, or 0.
  int killed_move(const std::function<void()>& arm) {
    repository.close();
    const pid_t child = ::fork();
    if (child == 0) {
      std::signal(SIGXFSZ, SIG_DFL);
      arm();
      run_partition([] { move_to(1, "D:\\new"); });
      std::_Exit(0);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }

  // Where the chain says the area is; it must be in one place or the other.
  std::string area_file() {
    const texts files = cs_areafiles(repository.db());
    repository.close();
    EXPECT_EQ(files.size(), 2U);
    return files.size() == 2 ? files[1] : "";
  }

  void expect_whole() {
    EXPECT_EQ(repository.contents(), before);
    EXPECT_TRUE(repository.is_sound());
  }

  // Tries the move again, after a person has deleted what stands in its way, when told to.
  void retry(bool clear_the_way = false) {
    if (clear_the_way) fs::remove("new/AREA2.MDB");
    run_partition([] { move_to(1, "D:\\new"); });
    EXPECT_EQ(take_said(), texts{});
    EXPECT_EQ(area_file(), new_file);
    EXPECT_FALSE(fs::exists("old/area2.mdb"));
    EXPECT_FALSE(fs::exists("new/AREA2.MDB.copying"));
    expect_whole();
  }

  // Restores the files, kills the move with `arm`, and checks what it left and what a retry does.
  // False when the move ran to its end.
  bool kill_and_retry(const std::function<void()>& arm) {
    restore(start, root);
    const int signal = killed_move(arm);
    if (signal == 0) {
      EXPECT_EQ(take_said(), texts{});
      EXPECT_EQ(area_file(), new_file);
      expect_whole();
      return false;
    }
    EXPECT_TRUE(signal == SIGKILL || signal == SIGXFSZ) << signal;
    const std::string named = area_file();
    expect_whole();
    if (named == new_file) {
      // Done but for the old file, which stays beside the new one.
      EXPECT_TRUE(read_file("new/AREA2.MDB") == start.at(root / "old/area2.mdb"));
      return true;
    }
    EXPECT_EQ(named, old_file);
    if (fs::exists("new/AREA2.MDB")) {
      // Killed between naming the copy and changing the chain: the copy is whole, and it is
      // refused as any other file of that name would be.
      EXPECT_TRUE(read_file("new/AREA2.MDB") == start.at(root / "old/area2.mdb"));
      run_partition([] { move_to(1, "D:\\new"); });
      EXPECT_EQ(take_said(), taken);
      retry(true);
    } else {
      retry();
    }
    return true;
  }

  scratch_repository repository;
  const fs::path root = repository.path();
  scoped_variable drives{"QRX_DRIVES", "D=" + root.string()};
  texts before;
  file_snapshot start;
};

TEST_F(MoveKills, ARetryAfterAKillDuringTheCopyMovesTheArea) {
  const auto size = fs::file_size("old/area2.mdb");
  ASSERT_GT(size, 3U * 4096);
  // The disk's limit ends the program with a signal once the copy reaches it.
  EXPECT_EQ(killed_move([&] {
              const rlimit limit{size / 2, size / 2};
              ::setrlimit(RLIMIT_FSIZE, &limit);
            }),
            SIGXFSZ);
  EXPECT_EQ(area_file(), old_file);
  expect_whole();
  retry();
}

// Each instant of the move: within the copy, after it, after it is named, before the old file goes,
// and at each write of the engine.
TEST_F(MoveKills, LeaveEveryAreaAndRecordAtEveryInstant) {
  const auto size = static_cast<int>(fs::file_size("old/area2.mdb"));
  const auto at_flush_of = [](std::string name) {
    return [name] {
      flush_fault = [name](const fs::path& path) {
        if (path.filename() == name) die();
        return false;
      };
    };
  };
  std::vector<std::pair<std::string, std::function<void()>>> instants;
  for (const int bytes : {1, 4096, size / 2, size - 1}) {
    instants.emplace_back("at byte " + std::to_string(bytes) + " of the copy", [bytes] {
      const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    });
  }
  instants.emplace_back("once the copy is whole", at_flush_of("AREA2.MDB.copying"));
  instants.emplace_back("once the copy is named", at_flush_of("new"));
  instants.emplace_back("once the chain names it", at_flush_of("REPOS.mdb"));
  int killed = 0;
  for (const auto& [instant, arm] : instants) {
    SCOPED_TRACE(instant);
    killed += kill_and_retry(arm) ? 1 : 0;
  }
  EXPECT_EQ(killed, std::ssize(instants));
  // Then at each write of the engine, until the move outlasts them all.
  int write = 1;
  for (; write < 1000 && !HasFailure(); ++write) {
    SCOPED_TRACE(::testing::Message() << "at write " << write);
    const bool died = kill_and_retry([write] {
      dos::set_transfer_fault([write, count = 0](dos::transfer kind) mutable {
        if (kind == dos::transfer::write && ++count == write) die();
        return false;
      });
    });
    if (!died) break;
  }
  EXPECT_GT(write, 1);
  std::cout << killed << " kills in the copy and its naming, " << write - 1
            << " at the writes of the engine\n";
}

}  // namespace
}  // namespace qrx::testing
