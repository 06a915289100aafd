// Several programs that work on one database at once, each compared with a model of what it
// stored itself: its records and their links are changed by no other, so whatever the others do, a
// program finds what it was told it stored, and nothing that it was told failed. A refusal because
// another program holds the database (`locked`) is the only failure that the work may meet. Each
// compares under the writer lock, since a reader may meet another's update half done. At the end
// the structure check judges the files, and the records are those that the programs kept.
//
// QRX_CONCURRENT_STEPS sets the steps of each program (default 1500), QRX_CONCURRENT_PROGRAMS how
// many run at once (default 3); a campaign runs millions of steps.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <random>
#include <set>

#include "engine/cs_cache.h"
#include "engine/cs_transactions.h"
#include "engine/cs_writers.h"
#include "engine_fixture.h"

namespace qrx::testing {
namespace {

struct own_record {
  std::string name;
  std::string data;
  std::multiset<dbkey> uses;
  std::multiset<dbkey> used_by;
};

using model = std::map<dbkey, own_record>;

struct setup {
  bool direct;
  int buffers;
  bool writer;  // takes the writer lock now and then, for a few steps
};

int number_from(const char* variable, int otherwise) {
  const char* text = std::getenv(variable);
  return text != nullptr ? std::max(1, std::atoi(text)) : otherwise;
}

int steps_per_program() { return number_from("QRX_CONCURRENT_STEPS", 1500); }
int programs_at_once() { return number_from("QRX_CONCURRENT_PROGRAMS", 3); }

struct program_run {
  int number;
  setup how;
  std::mt19937 random;
  open_database db;
  model records;
  model committed;  // while a transaction is open
  std::size_t next_name = 0;
  std::string fault;  // the first wrong answer

  std::size_t below(std::size_t limit) { return random() % limit; }

  // A failure may only be a refusal; anything else is a fault of the engine.
  bool refused() {
    if (cs_status == cs_code::locked) return true;
    if (fault.empty()) fault = "status " + std::to_string(static_cast<int>(cs_status));
    return false;
  }

  void wrong(const std::string& what) {
    if (fault.empty()) fault = what;
  }

  dbkey any() {
    return std::next(records.begin(), static_cast<long>(below(records.size())))->first;
  }

  // After a refusal in a transaction, what it did is taken back.
  void roll_back() {
    if (!awaits_commit(db.db)) return;
    cs_rollback(db.db);
    cs_clearconflict(db.db);
    records = committed;
  }
};

void store(program_run& run) {
  own_record record{
      .name = "p" + std::to_string(run.number) + "-" + std::to_string(run.next_name++),
      .data = varied_text(run.below(run.below(8) == 0 ? 1200 : 80), run.next_name)};
  if (const dbkey key = run.db.store(run.db.item, record.name, record.data)) {
    if (!run.records.emplace(key, record).second) run.wrong("a dbkey given twice");
  } else if (run.refused()) {
    run.roll_back();
  }
}

void modify(program_run& run) {
  const dbkey key = run.any();
  own_record& record = run.records[key];
  if (record.data.empty()) return;
  const std::string data = varied_text(record.data.size(), run.below(1000));
  if (cs_findposupd(run.db.db, key) && cs_modify(run.db.db, key, bytes_of(data)) == key) {
    record.data = data;
  } else if (run.refused()) {
    run.roll_back();
  }
}

void relate(program_run& run) {
  const dbkey from = run.any();
  const dbkey to = run.any();
  if (cs_relate(run.db.db, run.db.uses, from, to)) {
    run.records[from].uses.insert(to);
    run.records[to].used_by.insert(from);
  } else if (run.refused()) {
    run.roll_back();
  }
}

void remove(program_run& run) {
  const dbkey key = run.any();
  if (cs_deletepos(run.db.db, key)) {
    run.records.erase(key);
    for (auto& [other_key, other] : run.records) {
      other.uses.erase(key);
      other.used_by.erase(key);
    }
  } else if (run.refused()) {
    run.roll_back();
  }
}

std::multiset<dbkey> as_set(const dbkey_list& list) { return {list.begin(), list.end()}; }

void compare(program_run& run) {
  for (const auto& [key, record] : run.records) {
    if (cs_find(run.db.db, run.db.item, record.name) != key) {
      return run.wrong(record.name + " is not found");
    }
    if (run.db.data_of(key) != record.data) return run.wrong(record.name + " has other data");
    if (as_set(cs_findrel(run.db.db, run.db.uses, key)) != record.uses ||
        as_set(cs_findrel(run.db.db, run.db.uses->inverse, key)) != record.used_by) {
      return run.wrong(record.name + " has other links");
    }
  }
}

// A reader takes no lock, and may meet another program's update half done; so the comparison is
// made under the writer lock, for which every update of the others has ended. Refused after the
// wait, it is made another time.
void compare_alone(program_run& run) {
  cs_handle* db = run.db.db;
  const bool takes_lock = !db->has_writer_lock;
  if (takes_lock && !cs_lockwriter(db)) {
    run.refused();
    return;
  }
  compare(run);
  if (takes_lock && !cs_unlockwriter(db)) run.refused();
}

void turn_transaction(program_run& run) {
  cs_handle* db = run.db.db;
  if (run.how.direct) return;
  if (!db->in_transaction) {
    cs_begin(db);
    run.committed = run.records;
  } else if (run.below(3) != 0) {
    if (!cs_commit(db) && cs_status != cs_code::no_held_pages) {
      if (run.refused()) cs_clearconflict(db);
      run.records = run.committed;
    }
  } else {
    cs_rollback(db);
    run.records = run.committed;
  }
}

// Between steps: the cache is flushed and the writer lock let go often enough that the others,
// which wait ten seconds, get their turns.
void between_steps(program_run& run, int step) {
  cs_handle* db = run.db.db;
  if (awaits_commit(db)) return;
  if (run.how.buffers != 0 && step % 10 == 0 && !cs_flushcache(db)) run.refused();
  if (!run.how.writer) return;
  if (db->has_writer_lock && run.below(4) == 0) {
    if (!cs_unlockwriter(db)) run.refused();
  } else if (!db->has_writer_lock && run.below(30) == 0 && !cs_lockwriter(db)) {
    run.refused();
  }
}

int work(int number, setup how, int steps) {
  program_run run{.number = number,
                  .how = how,
                  .random = std::mt19937(static_cast<unsigned>(number * 7919 + steps))};
  {
    const scoped_variable cache("BUFFERCOUNT", std::to_string(how.buffers));
    run.db.reopen();
  }
  run.db.db->direct = how.direct;
  for (int step = 0; step < steps && run.fault.empty(); ++step) {
    const std::size_t roll = run.below(100);
    if (roll < 25 || run.records.empty()) {
      store(run);
    } else if (roll < 35) {
      modify(run);
    } else if (roll < 70) {
      relate(run);
    } else if (roll < 88) {
      remove(run);
    } else if (roll < 96) {
      turn_transaction(run);
    } else if (!awaits_commit(run.db.db)) {
      compare_alone(run);
    }
    between_steps(run, step);
  }
  if (awaits_commit(run.db.db) && !cs_commit(run.db.db)) run.records = run.committed;
  if (run.db.db->has_writer_lock) cs_unlockwriter(run.db.db);
  if (!cs_flushcache(run.db.db)) run.refused();
  for (int tries = 0; tries < 5 && !run.db.db->has_writer_lock && run.fault.empty(); ++tries) {
    if (!cs_lockwriter(run.db.db)) run.refused();
  }
  compare(run);
  if (!cs_close(run.db.handle.release())) run.wrong("the close failed");
  write_file("kept" + std::to_string(number), std::to_string(run.records.size()));
  if (!run.fault.empty()) write_file("fault" + std::to_string(number), run.fault);
  return run.fault.empty() ? 0 : 1;
}

using ConcurrentRun = ::testing::TestWithParam<std::tuple<bool, int, bool>>;

TEST_P(ConcurrentRun, EachProgramFindsWhatItStored) {
  const auto [direct, buffers, writer] = GetParam();
  const int programs = programs_at_once();
  const int steps = steps_per_program();
  test_database test({.page_size = 400, .slots = 4, .planned_records = 40});
  test.handle.reset();
  std::vector<pid_t> children;
  for (int number = 0; number < programs; ++number) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) ::_exit(work(number, {direct, buffers, writer}, steps));
    children.push_back(child);
  }
  std::size_t kept = 0;
  for (int number = 0; number < programs; ++number) {
    int status = 0;
    ::waitpid(children[static_cast<std::size_t>(number)], &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "program " << number << ": "
        << (std::filesystem::exists("fault" + std::to_string(number))
                ? read_file("fault" + std::to_string(number))
                : "ended otherwise");
    if (std::filesystem::exists("kept" + std::to_string(number))) {
      kept += std::stoul(read_file("kept" + std::to_string(number)));
    }
  }
  EXPECT_TRUE(is_sound_database("db"));
  EXPECT_EQ(raw::read_database("db").records.size(), kept + 4);
}

// Direct mode, cache buffers, writer lock now and then.
INSTANTIATE_TEST_SUITE_P(Engine, ConcurrentRun,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(0, 5),
                                            ::testing::Bool()));

}  // namespace
}  // namespace qrx::testing
