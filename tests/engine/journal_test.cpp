// The undo journal: a writer that dies at any write, a write that fails, a journal that is torn and
// a recovery that dies in turn all leave the area files as they were before the unit of work.
#include "platform/dos/journal.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ranges>

#include "engine/cs_area_rules.h"
#include "engine/cs_areas.h"
#include "engine/cs_cache.h"
#include "engine/cs_journal.h"
#include "engine/cs_scans.h"
#include "engine/cs_transactions.h"
#include "engine/cs_writers.h"
#include "engine_fixture.h"
#include "platform/dos/drives.h"
#include "testing/file_bytes.h"
#include "testing/forged_journal.h"

namespace qrx::testing {
namespace {

namespace fs = std::filesystem;

constexpr int ended_at_write = 42;
constexpr int ran_to_the_end = 43;
constexpr int never_failed = 44;

bool is_journal(const fs::path& path) { return path.extension() == ".mdj"; }

// What a recovery of the database of that first area does.
dos::recovery recovery_in(std::string_view first_area) {
  return dos::recover_journal(first_area, area_chain_rules()).outcome;
}

// The files of the scratch directory, with the journal or without.
file_bytes files_here(bool with_journal) {
  file_bytes files;
  for (const auto& entry : fs::directory_iterator(".")) {
    if (!entry.is_regular_file() || (!with_journal && is_journal(entry.path()))) continue;
    files[entry.path().filename()] = read_file(entry.path());
  }
  return files;
}

file_bytes area_files() { return files_here(false); }

void put_back(const file_bytes& files) {
  for (const auto& entry : fs::directory_iterator(".")) fs::remove(entry.path());
  for (const auto& [name, bytes] : files) write_file(name, bytes);
}

// Runs `work` in a child that ends at once, with no clean-up at all, at its write of that number
// (counted from 1); with `failing`, the write of that number fails first. Tells whether it ended
// so.
bool ends_at_write(int number, const std::function<void()>& work, int failing = 0) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    int written = 0;
    dos::set_transfer_fault([&](dos::transfer direction) {
      if (direction != dos::transfer::write) return false;
      if (++written == number) ::_exit(ended_at_write);
      return written == failing;
    });
    work();
    ::_exit(written < failing ? never_failed : ran_to_the_end);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_THAT(WEXITSTATUS(status), ::testing::AnyOf(ended_at_write, ran_to_the_end, never_failed));
  return WEXITSTATUS(status) == ended_at_write;
}

struct scenario {
  const char* name;
  database_shape shape;
  std::function<void(const open_database&)> fill;
  std::function<bool(open_database&)> change;  // one unit of work
  const char* buffers = "0";
};

void run_change(const scenario& run) {
  const scoped_variable cache("BUFFERCOUNT", run.buffers);
  open_database test;
  test.reopen();
  run.change(test);
  cs_close(test.handle.release());
}

// The three ways in which a unit left open is found: by the unlock tool, by a reader, and by a
// writer that takes the lock.
void recover(int way) {
  if (way == 0) {
    EXPECT_NE(recovery_in("db.mdb"), dos::recovery::failed);
    return;
  }
  cs_database db = cs_open("db");
  ASSERT_TRUE(db);
  if (way == 2) {
    EXPECT_TRUE(cs_lockwriter(db.get()) && cs_unlockwriter(db.get()));
  }
  EXPECT_TRUE(cs_close(db.release()));
}

// The scratch database after `fill`, with all its files.
file_bytes made_database(const scenario& run) {
  {
    test_database test(run.shape);
    run.fill(test);
    test.handle.reset();
    return files_here(true);
  }
}

struct outcome {
  file_bytes before;  // all files, the journal too
  file_bytes after;   // the area files once the change is made
};

outcome outcome_of(const scenario& run) {
  outcome result{.before = made_database(run)};
  put_back(result.before);
  run_change(run);
  result.after = area_files();
  return result;
}

file_bytes areas_of(file_bytes files) {
  std::erase_if(files, [](const auto& file) { return is_journal(file.first); });
  return files;
}

// Small pages, a hub linked to leaves on many pages, and an index of a few levels.
void busy_fill(const open_database& test) {
  const dbkey hub = test.store(test.item, "hub");
  for (int i = 0; i < 40; ++i) {
    const dbkey leaf = test.store(test.item, "leaf" + std::to_string(i) + std::string(60, 'x'));
    for (int times = 0; times < 3; ++times) cs_relate(test.db, test.uses, hub, leaf);
  }
  cs_deletepos(test.db, test.store(test.plain, "freed", varied_text(900)));
}

// A hub linked to leaves on more pages than an update holds before it writes some of them.
void many_leaves(const open_database& t) {
  const dbkey hub = t.store(t.item, "hub");
  for (int i = 0; i < 100; ++i) {
    const dbkey leaf = t.store(t.item, "leaf" + std::to_string(i) + std::string(150, 'x'));
    cs_relate(t.db, t.uses, hub, leaf);
  }
}

dbkey find_item(const open_database& test, std::string_view name) {
  return cs_find(test.db, test.item, name);
}

bool change_in_held_unit(open_database& t) {
  if (!cs_openunit(t.db)) return false;
  const entity_type_handle extra = cs_define(t.db, "Extra", 2, name_index::kept);
  const dbkey hub = find_item(t, "hub");
  bool done = extra != nullptr && cs_deletepos(t.db, find_item(t, "leaf3" + std::string(60, 'x')));
  for (int i = 0; done && i < 8; ++i) {
    const dbkey made = t.store(extra, "held" + std::to_string(i), varied_text(120));
    done = made != 0 && cs_relate(t.db, t.uses, hub, made);
  }
  done = done && cs_addarea(t.db, "more.dat", 1) && t.store(t.item, "in more", "data") != 0;
  return cs_closeunit(t.db, done ? unit_ending::keep : unit_ending::take_back) && done;
}

const std::vector<scenario>& scenarios() {
  static const std::vector<scenario> all{
      {"a store that splits the index",
       {.page_size = 400, .slots = 4, .planned_records = 40},
       busy_fill,
       [](open_database& t) { return t.store(t.item, std::string(150, 'm'), "data") != 0; }},
      {"a relate that adds an overflow part",
       {.page_size = 400, .slots = 4, .planned_records = 40},
       busy_fill,
       [](open_database& t) {
         return cs_relate(t.db, t.uses, find_item(t, "leaf1" + std::string(60, 'x')),
                          find_item(t, "leaf2" + std::string(60, 'x')));
       }},
      {"a delete of a record with many links",
       {.page_size = 400, .slots = 4, .planned_records = 40},
       busy_fill,
       [](open_database& t) { return cs_deletepos(t.db, find_item(t, "hub")); }},
      {"a store that makes the file grow",
       {.page_size = 400, .slots = 4, .planned_records = 40},
       busy_fill,
       [](open_database& t) { return t.store(t.plain, "big", varied_text(3000)) != 0; }},
      {"a transaction of several operations",
       {.page_size = 400, .slots = 4, .planned_records = 40},
       busy_fill,
       [](open_database& t) {
         t.db->direct = false;
         const dbkey hub = find_item(t, "hub");
         const bool done = cs_begin(t.db) && t.store(t.item, "new", varied_text(500)) != 0 &&
                           cs_relate(t.db, t.uses, find_item(t, "new"), hub) &&
                           cs_findposupd(t.db, hub) && cs_modify(t.db, hub, bytes_of("x")) != 0;
         return cs_commit(t.db) && done;
       }},
      {"a flush of the page cache",
       {.page_size = 400, .slots = 4, .planned_records = 40},
       busy_fill,
       [](open_database& t) {
         const dbkey hub = find_item(t, "hub");
         for (int i = 0; i < 6; ++i) {
           const dbkey made = t.store(t.item, "cached" + std::to_string(i), varied_text(200));
           if (made == 0 || !cs_relate(t.db, t.uses, hub, made)) return false;
         }
         return true;
       },
       "3"},
      {"a delete that writes its pages in several goes",
       {.page_size = 400, .slots = 4, .planned_records = 40},
       many_leaves,
       [](open_database& t) { return cs_deletepos(t.db, find_item(t, "hub")); }},
      {"an added area",
       {.page_size = 400, .slots = 4, .planned_records = 40},
       busy_fill,
       [](open_database& t) { return cs_addarea(t.db, "more.dat", 1); }},
      // Taking the lock opens the further areas anew, and their writes must still be journaled
      // under their own places in the chain.
      {"a delete under the writer lock that writes two areas",
       {.page_size = 400, .slots = 4, .planned_records = 40},
       [](const open_database& t) {
         busy_fill(t);
         cs_addarea(t.db, "more.dat", 1);
         const dbkey hub = find_item(t, "hub");
         for (int i = 0; i < 6; ++i) {
           cs_relate(t.db, t.uses, hub, t.store(t.item, "in more" + std::to_string(i), "data"));
         }
       },
       [](open_database& t) {
         return cs_lockwriter(t.db) && cs_deletepos(t.db, find_item(t, "hub")) &&
                cs_unlockwriter(t.db);
       }},
      // A new area follows the last one as the unit has grown it, or added it.
      {"a cached unit that grows the last area, then adds two",
       {.page_size = 400, .slots = 4, .planned_records = 40},
       busy_fill,
       [](open_database& t) {
         return t.store(t.plain, "big", varied_text(3000)) != 0 &&
                cs_addarea(t.db, "more.dat", 1) &&
                t.store(t.item, "in more", varied_text(300)) != 0 &&
                cs_addarea(t.db, "most.dat", 1) &&
                t.store(t.item, "in most", varied_text(300)) != 0;
       },
       "3"},
      // A unit that the caller holds open over updates of every kind, as the unload of a file
      // does: a type defined, records stored, related and deleted, an area added.
      {"a unit held open over several updates",
       {.page_size = 400, .slots = 4, .planned_records = 40},
       busy_fill,
       [](open_database& t) { return change_in_held_unit(t); }},
      {"a delete that writes its pages in several goes, under a page cache",
       {.page_size = 400, .slots = 4, .planned_records = 40},
       many_leaves,
       [](open_database& t) { return cs_deletepos(t.db, find_item(t, "hub")); },
       "3"},
  };
  return all;
}

TEST(Journal, AWriterThatDiesAtAnyWriteLeavesTheFilesAsTheyWere) {
  for (const scenario& run : scenarios()) {
    SCOPED_TRACE(run.name);
    const engine_scratch scratch;
    const outcome expected = outcome_of(run);
    ASSERT_FALSE(same_files(expected.after, areas_of(expected.before)));
    int deaths = 0;
    for (int number = 1;; ++number) {
      SCOPED_TRACE(formatted("write %d", number));
      put_back(expected.before);
      if (!ends_at_write(number, [&] { run_change(run); })) {
        ASSERT_TRUE(same_files(area_files(), expected.after));
        break;
      }
      ++deaths;
      recover(number % 3);
      ASSERT_TRUE(same_files(area_files(), areas_of(expected.before)));
      ASSERT_EQ(recovery_in("db.mdb"), dos::recovery::clean);
      ASSERT_TRUE(is_sound_database("db"));
    }
    EXPECT_GT(deaths, 3);
  }
}

// With a page cache the unit is all since the last flush, here since the database was opened: a
// write that fails while the cache evicts a page takes back the updates before it too, and so does
// one of the flush.
TEST(Journal, AWriteThatFailsTakesBackTheWholeUnit) {
  for (const scenario& run : scenarios()) {
    SCOPED_TRACE(run.name);
    const engine_scratch scratch;
    const outcome expected = outcome_of(run);
    for (int number = 1;; ++number) {
      SCOPED_TRACE(formatted("write %d", number));
      put_back(expected.before);
      int countdown = number;
      dos::set_transfer_fault([&](dos::transfer direction) {
        return direction == dos::transfer::write && --countdown == 0;
      });
      run_change(run);
      dos::set_transfer_fault({});
      if (countdown > 0) {
        ASSERT_TRUE(same_files(area_files(), expected.after));
        break;
      }
      ASSERT_TRUE(same_files(area_files(), areas_of(expected.before)));
      ASSERT_EQ(recovery_in("db.mdb"), dos::recovery::clean);
    }
  }
}

// An update that has written some of its pages, and then fails for a read that fails, cannot be
// taken back alone under a page cache, which holds those pages mixed with the rest of the unit: the
// whole unit goes.
TEST(Journal, UnderAPageCacheAnUpdateThatFailsOnceItWroteSomePagesTakesBackTheUnit) {
  const scenario& run = scenarios().back();
  const engine_scratch scratch;
  const outcome expected = outcome_of(run);
  int failed = 0;
  for (int number = 1;; ++number) {
    SCOPED_TRACE(formatted("read %d", number));
    put_back(expected.before);
    int countdown = number;
    {
      const scoped_variable cache("BUFFERCOUNT", run.buffers);
      open_database test;
      test.reopen();
      dos::set_transfer_fault([&](dos::transfer direction) {
        return direction == dos::transfer::read && --countdown == 0;
      });
      const bool changed = run.change(test);
      dos::set_transfer_fault({});
      EXPECT_EQ(changed, countdown > 0);
      cs_close(test.handle.release());
    }
    if (countdown > 0) {
      ASSERT_TRUE(same_files(area_files(), expected.after));
      break;
    }
    ++failed;
    ASSERT_TRUE(same_files(area_files(), areas_of(expected.before)));
    ASSERT_TRUE(is_sound_database("db"));
  }
  EXPECT_GT(failed, 100);
}

// After a unit is taken back, the handle knows the files as they are: the same change, made again
// by it, gives the bytes that it gives in one go.
TEST(Journal, AHandleCarriesOnAfterAUnitIsTakenBack) {
  for (const scenario& run : scenarios()) {
    if (std::string_view(run.buffers) != "0") continue;
    SCOPED_TRACE(run.name);
    const engine_scratch scratch;
    const outcome expected = outcome_of(run);
    for (int number = 1;; ++number) {
      SCOPED_TRACE(formatted("write %d", number));
      put_back(expected.before);
      int countdown = number;
      {
        open_database test;
        test.reopen();
        dos::set_transfer_fault([&](dos::transfer direction) {
          return direction == dos::transfer::write && --countdown == 0;
        });
        const bool done = run.change(test);
        dos::set_transfer_fault({});
        if (countdown > 0) break;
        EXPECT_FALSE(done);
        test.db->direct = true;
        EXPECT_TRUE(run.change(test));
        ASSERT_TRUE(cs_close(test.handle.release()));
      }
      ASSERT_TRUE(same_files(area_files(), expected.after));
    }
  }
}

// A unit under a page cache that changes all that a handle remembers: its loaded types, an index
// root, its areas, the fill page and the free entries of a record with many links.
bool change_every_memory(const open_database& t) {
  const entity_type_handle extra = cs_define(t.db, "Extra", 2, name_index::kept);
  if (extra == nullptr || !cs_addarea(t.db, "more.dat", 1)) return false;
  const dbkey hub = find_item(t, "hub");
  for (int i = 0; i < 30; ++i) {
    const dbkey made = t.store(t.item, "new" + std::to_string(i), varied_text(150));
    if (made == 0 || !cs_relate(t.db, t.uses, hub, made)) return false;
    if (t.store(extra, "extra" + std::to_string(i)) == 0) return false;
  }
  return true;
}

// What the handle finds in the files.
std::vector<std::string> seen_by(const open_database& t) {
  std::vector<std::string> seen = cs_areafiles(t.db);
  for (const char* type : {"Item", "Extra"}) {
    const dbkey_list records = cs_findidx(t.db, type);
    seen.push_back(formatted("%s: %d records, status %d", type, records.size(), cs_status));
    for (const dbkey record : records) seen.push_back(std::to_string(record));
  }
  for (const dbkey partner : cs_findall(t.db, find_item(t, "hub"))) {
    seen.push_back("hub " + std::to_string(partner));
  }
  return seen;
}

// Once a write of a unit under a page cache fails, the handle knows the files as a new one does:
// they are as at the last flush. It makes no change until it reads them afresh, since what it was
// told since the flush, such as the dbkeys of the records that it stored, no longer holds; then it
// makes the same change as in one go. When the unit cannot even be taken back, the handle changes
// nothing more, and the next program puts the files right.
TEST(Journal, AHandleWhoseCachedUnitIsTakenBackKnowsTheFilesAsAtTheLastFlush) {
  const engine_scratch scratch;
  const file_bytes start = made_database(
      {.shape = {.page_size = 400, .slots = 4, .planned_records = 40}, .fill = busy_fill});
  put_back(start);
  const file_bytes before = areas_of(start);
  const scoped_variable cache("BUFFERCOUNT", "3");
  file_bytes in_one_go;
  {
    open_database test;
    test.reopen();
    ASSERT_TRUE(change_every_memory(test));
    ASSERT_TRUE(cs_close(test.handle.release()));
    in_one_go = area_files();
  }
  for (const int failures : {1, 3}) {
    SCOPED_TRACE(formatted("%d writes fail", failures));
    put_back(start);
    open_database test;
    test.reopen();
    ASSERT_TRUE(change_every_memory(test));
    ASSERT_FALSE(same_files(area_files(), before));
    int countdown = failures;
    dos::set_transfer_fault([&](dos::transfer direction) {
      return direction == dos::transfer::write && countdown-- > 0;
    });
    EXPECT_FALSE(cs_flushcache(test.db));
    dos::set_transfer_fault({});
    const bool taken_back = failures == 1;
    EXPECT_EQ(same_files(area_files(), before), taken_back);
    EXPECT_EQ(seen_by(test), seen_by(second_handle()));
    EXPECT_REFUSED(test.store(test.item, "after"), write_failed);
    EXPECT_EQ(same_files(area_files(), before), taken_back);
    if (taken_back) {
      ASSERT_TRUE(cs_lockwriter(test.db));
      EXPECT_TRUE(change_every_memory(test));
      EXPECT_TRUE(cs_close(test.handle.release()));
      EXPECT_TRUE(same_files(area_files(), in_one_go));
    } else {
      EXPECT_FALSE(cs_lockwriter(test.db));
      EXPECT_FALSE(cs_close(test.handle.release()));
      recover(1);
      EXPECT_TRUE(same_files(area_files(), before));
    }
    EXPECT_TRUE(is_sound_database("db"));
  }
}

// What a record of the journal says, read as docs/file-format.md lays it out.
struct journal_record {
  std::size_t start = 0;
  std::size_t end = 0;
  std::uint32_t kind = 0;
  std::int64_t place = 0;
  std::string bytes;
};

// The records of the open unit; none when no unit is open.
std::vector<journal_record> records_of(const std::string& journal) {
  std::vector<journal_record> records;
  if (journal.size() < 32) return records;
  const auto unit = number_at<std::uint64_t>(journal, 8);
  for (std::size_t at = 32; unit != 0 && at + 32 <= journal.size();) {
    const journal_record found{.start = at,
                               .end = at + 32 + number_at<std::uint32_t>(journal, at + 28),
                               .kind = number_at<std::uint32_t>(journal, at + 4),
                               .place = number_at<std::int64_t>(journal, at + 16)};
    if (number_at<std::uint64_t>(journal, at + 8) != unit || found.end > journal.size()) break;
    records.push_back(found);
    records.back().bytes = journal.substr(at + 32, found.end - at - 32);
    at = found.end;
  }
  return records;
}

// The death of a delete that writes many pages, at each of its writes. With each journal that it
// leaves: a recovery that dies at each of its own writes in turn, and the last record cut at each
// length, as if the writer had died while writing it.
TEST(Journal, ATornJournalAndADeathDuringRecoveryAreSafe) {
  const scenario& run = scenarios()[2];
  const engine_scratch scratch;
  const outcome expected = outcome_of(run);
  const file_bytes before = areas_of(expected.before);
  int cuts = 0;
  for (int number = 1;; ++number) {
    SCOPED_TRACE(formatted("write %d", number));
    put_back(expected.before);
    if (!ends_at_write(number, [&] { run_change(run); })) break;
    const file_bytes left = files_here(true);

    for (int again = 1;; ++again) {
      SCOPED_TRACE(formatted("recovery ended at its write %d", again));
      put_back(left);
      if (!ends_at_write(again, [] { recovery_in("db.mdb"); })) break;
      recover(again % 3);
      ASSERT_TRUE(same_files(area_files(), before));
    }

    const std::string& journal = left.at("db.mdj");
    const auto records = records_of(journal);
    if (records.empty() || records.back().kind != 3) continue;
    const journal_record& last = records.back();
    const std::string& area = left.at("db.mdb");
    // Only a record whose bytes are not written yet can have been cut short.
    if (area.compare(static_cast<std::size_t>(last.place), last.bytes.size(), last.bytes) != 0) {
      continue;
    }
    for (std::size_t length = last.start; length < last.end; ++length) {
      SCOPED_TRACE(formatted("journal cut to %zu bytes", length));
      file_bytes cut = left;
      cut["db.mdj"].resize(length);
      put_back(cut);
      ASSERT_NE(recovery_in("db.mdb"), dos::recovery::failed);
      ASSERT_TRUE(same_files(area_files(), before));
      ++cuts;
    }
  }
  EXPECT_GT(cuts, 1000);
}

// The files of a directory, by their names.
file_bytes files_in(const fs::path& directory) {
  file_bytes files;
  for (const auto& entry : fs::directory_iterator(directory)) {
    files[entry.path().filename()] = read_file(entry.path());
  }
  return files;
}

void copy_files(const file_bytes& files, const fs::path& directory) {
  fs::remove_all(directory);
  fs::create_directory(directory);
  for (const auto& [name, bytes] : files) write_file(directory / name, bytes);
}

// A database whose second area lies in another directory, on a drive of its own, as the
// partition program adds one; a delete that writes both areas dies at each of its writes. Both
// directories are copied with the journal, and with the drives set to the copies, the recovery
// puts the copy right and leaves the first database as it was left.
TEST(Journal, ACopyOfADatabaseInTwoDirectoriesRecoversItselfAlone) {
  const engine_scratch scratch;
  for (const char* directory : {"one", "two"}) fs::create_directory(directory);
  const auto drives_at = [](const char* first, const char* second) {
    return "D=" + fs::absolute(first).string() + ";E=" + fs::absolute(second).string();
  };
  std::optional<scoped_variable> drives(std::in_place, "QRX_DRIVES", drives_at("one", "two"));
  dos::reload_drives();
  {
    cs_setparam(CS_PAGESIZE, 400);
    cs_setparam(CS_SLOTSPERPAGE, 4);
    open_database test;
    test.take(cs_create("D:\\db", 40));
    const dbkey hub = test.store(test.item, "hub");
    ASSERT_TRUE(cs_addarea(test.db, "E:\\AREA2.MDB", 1));
    for (int i = 0; i < 30; ++i) {
      const dbkey leaf = test.store(test.item, "leaf" + std::to_string(i) + std::string(60, 'x'));
      ASSERT_TRUE(cs_relate(test.db, test.uses, hub, leaf));
    }
    ASSERT_TRUE(cs_close(test.handle.release()));
  }
  const file_bytes one = files_in("one");
  const file_bytes two = files_in("two");
  ASSERT_GT(two.at("AREA2.MDB").size(), 2000U);
  int taken_back = 0;
  for (int number = 1;; ++number) {
    SCOPED_TRACE(formatted("write %d", number));
    drives.emplace("QRX_DRIVES", drives_at("one", "two"));
    dos::reload_drives();
    copy_files(one, "one");
    copy_files(two, "two");
    const bool died = ends_at_write(number, [] {
      cs_database db = cs_open("D:\\db");
      entity_type_handle item = cs_gettype(db.get(), "Item");
      cs_deletepos(db.get(), cs_find(db.get(), item, "hub"));
    });
    if (!died) break;
    const file_bytes left_one = files_in("one");
    const file_bytes left_two = files_in("two");
    copy_files(left_one, "copy-one");
    copy_files(left_two, "copy-two");
    drives.emplace("QRX_DRIVES", drives_at("copy-one", "copy-two"));
    dos::reload_drives();
    const dos::recovery recovered = recovery_in("D:\\db.mdb");
    ASSERT_NE(recovered, dos::recovery::failed);
    taken_back += recovered == dos::recovery::taken_back ? 1 : 0;
    ASSERT_TRUE(same_files(files_in("one"), left_one));
    ASSERT_TRUE(same_files(files_in("two"), left_two));
    ASSERT_TRUE(same_files(areas_of(files_in("copy-one")), areas_of(one)));
    ASSERT_TRUE(same_files(files_in("copy-two"), two));
  }
  EXPECT_GT(taken_back, 10);
  drives.reset();
  dos::reload_drives();
}

// Journals that someone who may write the areas may have written, each whole by its checks. A
// recovery reaches no file but the areas of its database, through their chain: it refuses each,
// changes nothing and says why, and so does a reader that finds one. The last ones are sound, and
// show that the forgeries are written right.
TEST(Journal, AForgedJournalReachesNoFileButTheAreasOfItsDatabase) {
  const engine_scratch scratch;
  {
    cs_setparam(CS_PAGESIZE, 400);
    cs_setparam(CS_SLOTSPERPAGE, 4);
    open_database test;
    test.take(cs_create("db", 40));
    busy_fill(test);
    ASSERT_TRUE(cs_addarea(test.db, "more.dat", 1));
    for (int i = 0; i < 6; ++i) {
      ASSERT_NE(test.store(test.item, "in more" + std::to_string(i), varied_text(300)), 0U);
    }
    ASSERT_TRUE(cs_close(test.handle.release()));
    ASSERT_TRUE(cs_create("other", 40));
  }
  write_file("notes.txt", "");
  fs::remove("db.mdj");
  const file_bytes made = files_here(true);
  const auto lay_out = [&made] {
    put_back(made);
    fs::create_symlink("other.mdb", "link.mdb");
  };
  const auto more_length = static_cast<std::int64_t>(made.at("more.dat").size());
  ASSERT_GT(more_length, 800);
  const journal_entry first = first_area_named("db.mdb");
  const auto added = [](std::uint32_t area, std::string name) {
    return journal_entry{.kind = journal_kind::made, .area = area, .bytes = std::move(name)};
  };
  const auto length = [](std::uint32_t area, std::int64_t old_length) {
    return journal_entry{.kind = journal_kind::length, .place = old_length, .area = area};
  };
  const auto bytes = [](std::uint32_t area, std::int64_t at, std::string old_bytes) {
    return journal_entry{.place = at, .area = area, .bytes = std::move(old_bytes)};
  };
  const struct {
    const char* name;
    std::vector<journal_entry> records;
  } refused[] = {
      {"an added area that is another database's first", {first, added(2, "other.mdb")}},
      {"an added area that is its own first", {first, added(2, "db.mdb")}},
      {"an added area that is an empty file", {first, added(2, "notes.txt")}},
      {"an added area reached through a link", {first, added(2, "link.mdb")}},
      {"an added area that the chain keeps", {first, added(1, "more.dat")}},
      {"an added first area", {first, added(0, "db.mdb")}},
      {"a place that the chain does not have", {first, bytes(2, 500, "x")}},
      {"the first area emptied", {first, length(0, 0)}},
      {"the first area cut into its hash table", {first, length(0, 500)}},
      // Put back first, a smaller hash table would let the cut through.
      {"the first area cut after its header is made to say less",
       {first, length(0, 804), bytes(0, 12, std::string("\x04\0\0\0", 4))}},
      {"old bytes past an area's end", {first, bytes(1, more_length - 1, "xy")}},
      {"a chain that the journal leads to another database",
       {first, bytes(2, 500, "x"), bytes(1, 30, std::string("other.mdb") + '\0')}},
      {"the journal of another database", {first_area_named("other.mdb"), bytes(0, 500, "x")}},
      {"no first area named", {bytes(0, 500, "x")}},
  };
  for (const auto& one : refused) {
    SCOPED_TRACE(one.name);
    lay_out();
    write_file("db.mdj", forged_journal(one.records));
    const file_bytes before = files_here(true);
    const dos::recovered recovered = dos::recover_journal("db.mdb", area_chain_rules());
    EXPECT_EQ(recovered.outcome, dos::recovery::failed);
    EXPECT_FALSE(recovered.why.empty());
    EXPECT_FALSE(cs_open("db"));
    EXPECT_EQ(cs_status, cs_code::locked);
    EXPECT_TRUE(same_files(files_here(true), before));
  }

  lay_out();
  const file_bytes before = areas_of(files_here(true));
  write_file("db.mdj", forged_journal({first, added(2, "new.dat"), length(1, more_length),
                                       bytes(0, 500, "abc"), bytes(1, 500, "def")}));
  EXPECT_EQ(recovery_in("db.mdb"), dos::recovery::taken_back);
  file_bytes wanted = before;
  wanted["db.mdb"].replace(500, 3, "abc");
  wanted["more.dat"].replace(500, 3, "def");
  EXPECT_TRUE(same_files(area_files(), wanted));
  EXPECT_EQ(recovery_in("db.mdb"), dos::recovery::clean);
}

// A unit adds areas only after the chain's last one. Of three areas, a journal that says its unit
// added the third, but leads the chain through a crafted area back to it and puts back its bytes,
// or that says it added the second and cuts the chain before it, would remove an area that holds
// data, or touch a file that it removed: it is refused, and every file stays as it was.
TEST(Journal, AForgedJournalRemovesNoAreaThatHoldsData) {
  const engine_scratch scratch;
  {
    cs_setparam(CS_PAGESIZE, 400);
    cs_setparam(CS_SLOTSPERPAGE, 4);
    open_database test;
    test.take(cs_create("db", 40));
    busy_fill(test);
    for (const char* area : {"second.dat", "third.dat"}) {
      ASSERT_TRUE(cs_addarea(test.db, area, 1));
      for (int i = 0; i < 6; ++i) {
        ASSERT_NE(test.store(test.item, area + std::to_string(i), varied_text(300)), 0U);
      }
    }
    ASSERT_TRUE(cs_close(test.handle.release()));
  }
  fs::remove("db.mdj");
  const std::string third = read_file("third.dat");
  const auto second_length = static_cast<std::int64_t>(read_file("second.dat").size());
  ASSERT_GE(second_length, 4 * 400);
  // An area of one page in the place of the second's last page, that names the third next.
  std::string crafted = third.substr(0, 2 * 400);
  const auto moved_back = [&crafted](std::size_t at, std::uint32_t by) {
    std::uint32_t word = 0;
    std::memcpy(&word, &crafted[at], sizeof word);
    word -= by;
    std::memcpy(&crafted[at], &word, sizeof word);
  };
  moved_back(0, 4);
  moved_back(4, 4);
  moved_back(20, 1);
  crafted.replace(30, 10, std::string("third.dat") + '\0');
  write_file("crafted.dat", crafted);
  const journal_entry first = first_area_named("db.mdb");
  const auto next_named = [](std::uint32_t area, const std::string& name) {
    return journal_entry{.place = 30, .area = area, .bytes = name + '\0'};
  };
  const struct {
    const char* name;
    std::vector<journal_entry> records;
  } refused[] = {
      {"an added area met again through a crafted one",
       {first,
        {.kind = journal_kind::made, .area = 2, .bytes = "third.dat"},
        next_named(1, ""),
        {.place = 500, .area = 3, .bytes = "x"},
        {.kind = journal_kind::length, .place = second_length - 400, .area = 1},
        next_named(1, "crafted.dat")}},
      {"an added area in the middle of the chain",
       {first, {.kind = journal_kind::made, .area = 1, .bytes = "second.dat"}, next_named(0, "")}},
  };
  for (const auto& one : refused) {
    SCOPED_TRACE(one.name);
    write_file("db.mdj", forged_journal(one.records));
    const file_bytes before = files_here(true);
    const dos::recovered recovered = dos::recover_journal("db.mdb", area_chain_rules());
    EXPECT_EQ(recovered.outcome, dos::recovery::failed);
    EXPECT_FALSE(recovered.why.empty());
    EXPECT_TRUE(same_files(files_here(true), before));
  }
}

// A handle without the writer lock whose page cache holds a change keeps other writers out until
// it flushes. A write that it keeps out fails with `locked` after the journal's wait, counts no
// fault and takes back nothing of the waiting handle's own, with a cache or without: that handle
// carries on once the other has flushed.
TEST(Journal, AWriteKeptOutByAnotherHandlesCacheFailsAsLockedAndCarriesOn) {
  for (const char* buffers : {"0", "8"}) {
    SCOPED_TRACE(std::string("waiting with BUFFERCOUNT=") + buffers);
    test_database test;
    ASSERT_NE(test.store(test.item, "before"), 0U);
    open_database holder;
    open_database waiting;
    {
      const scoped_variable cache("BUFFERCOUNT", "8");
      holder.reopen();
    }
    {
      const scoped_variable cache("BUFFERCOUNT", buffers);
      waiting.reopen();
    }
    ASSERT_NE(holder.store(holder.item, "cached"), 0U);
    const std::uint64_t faults = cs_fault_count();
    EXPECT_EQ(waiting.store(waiting.item, "kept out"), 0U);
    EXPECT_EQ(cs_status, cs_code::locked);
    EXPECT_EQ(cs_fault_count(), faults);
    ASSERT_TRUE(cs_flushcache(holder.db));
    EXPECT_NE(waiting.store(waiting.item, "after"), 0U);
    ASSERT_TRUE(cs_close(holder.handle.release()));
    EXPECT_NE(waiting.store(waiting.item, "after the close"), 0U);
    ASSERT_TRUE(cs_close(waiting.handle.release()));
    for (const char* name : {"before", "cached", "after", "after the close"}) {
      EXPECT_NE(find_item(test, name), 0U) << name;
    }
    EXPECT_EQ(find_item(test, "kept out"), 0U);
    EXPECT_EQ(cs_fault_count(), faults);
  }
}

// Two programs that write at once without the writer lock, each store and definition in an update
// of its own: every one that succeeded is found afterwards, and the files are sound.
TEST(Journal, TwoWritersWithoutTheWriterLockLoseNothing) {
  constexpr int writers = 2;
  constexpr int stores = 200;
  for (const char* buffers : {"0", "8"}) {
    SCOPED_TRACE(std::string("BUFFERCOUNT=") + buffers);
    test_database test({.page_size = 400, .slots = 4, .planned_records = 40});
    test.handle.reset();
    std::array<int, 2> start{};  // closed when all have opened the database, so that they race
    ASSERT_EQ(::pipe(start.data()), 0);
    std::vector<pid_t> children;
    for (int writer = 0; writer < writers; ++writer) {
      std::fflush(nullptr);
      const pid_t child = ::fork();
      if (child == 0) {
        ::close(start[1]);
        const scoped_variable cache("BUFFERCOUNT", buffers);
        open_database mine;
        mine.reopen();
        char go = 0;
        (void)!::read(start[0], &go, 1);
        std::string stored;
        for (int i = 0; i < stores; ++i) {
          const std::string name = "w" + std::to_string(writer) + "-" + std::to_string(i);
          // Under a page cache a write that the other's cached changes keep out is refused.
          if (mine.store(mine.item, name, varied_text(60 + static_cast<std::size_t>(i))) != 0)
            stored += name + "\n";
          if (i % 8 == 0) {
            const std::string type = "T" + name;
            if (cs_define(mine.db, type, 1, name_index::kept) != nullptr) stored += type + "\n";
            // Both define these: one definition each.
            cs_definerel(mine.db, "shared" + std::to_string(i), "sharedBy" + std::to_string(i));
          }
          if (i % 4 == 0) cs_flushcache(mine.db);
        }
        const bool closed = cs_close(mine.handle.release());
        write_file("stored" + std::to_string(writer), stored);
        ::_exit(closed ? 0 : 1);
      }
      children.push_back(child);
    }
    ::close(start[0]);
    ::close(start[1]);
    for (const pid_t child : children) {
      int status = 0;
      ::waitpid(child, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    test.reopen();
    int found = 0;
    for (int writer = 0; writer < writers; ++writer) {
      const std::string stored = read_file("stored" + std::to_string(writer));
      for (std::size_t at = 0, end = 0; (end = stored.find('\n', at)) != std::string::npos;
           at = end + 1) {
        const std::string name = stored.substr(at, end - at);
        const bool is_there = name.starts_with('T') ? cs_gettype(test.db, name) != nullptr
                                                    : find_item(test, name) != 0;
        EXPECT_TRUE(is_there) << name;
        found += is_there ? 1 : 0;
      }
    }
    EXPECT_GT(found, stores);
    std::vector<const cs_typedesc*> types;
    EXPECT_NE(cs_loadtypes(test.db, types).size(), 0U);
    EXPECT_EQ(std::ranges::count_if(
                  types, [](const cs_typedesc* type) { return type->name.starts_with("shared"); }),
              2 * (stores / 8));
    test.handle.reset();
    EXPECT_TRUE(is_sound_database("db"));
  }
}

// Runs `work` in a child, a program of its own, and gives its pid; the child ends with 0 when
// `work` gives true.
pid_t run_beside(const std::function<bool()>& work) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) ::_exit(work() ? 0 : 1);
  return child;
}

bool ended_well(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

open_database in_transaction_mode(const char* buffers) {
  const scoped_variable cache("BUFFERCOUNT", buffers);
  open_database opened;
  opened.reopen();
  opened.db->direct = false;
  return opened;
}

// One way of a pipe between a test and the program that it runs beside it, to order their steps.
class step_signal {
 public:
  step_signal() { pipe_made_ = ::pipe(ends_.data()) == 0; }
  step_signal(const step_signal&) = delete;
  step_signal& operator=(const step_signal&) = delete;
  ~step_signal() {
    for (const int end : ends_) ::close(end);
  }
  bool made() const { return pipe_made_; }
  void send() const { (void)!::write(ends_[1], "!", 1); }
  // Whether the other side sent its signal within `most`.
  bool came_within(std::chrono::milliseconds most) const {
    pollfd waiting{.fd = ends_[0], .events = POLLIN, .revents = 0};
    char sent = 0;
    return ::poll(&waiting, 1, static_cast<int>(most.count())) == 1 &&
           ::read(ends_[0], &sent, 1) == 1;
  }

 private:
  std::array<int, 2> ends_{};
  bool pipe_made_ = false;
};

// How long a step waits for the other program's signal, which a lock of the journal may keep back:
// then the step goes on without it. Nothing that the tests check depends on it but their speed.
constexpr std::chrono::milliseconds signal_wait{1000};
constexpr std::chrono::milliseconds longest_step{20000};

// Transaction mode without the writer lock. The first program commits a store whose pages are only
// in its page cache; the second, open since before, stores and commits before the first flushes.
// The commit keeps the journal's lock until the flush, so the second's store reads what the commit
// wrote, and the flush loses nothing of its own: both records are found.
TEST(Journal, ACommitThatOnlyThePageCacheHoldsIsReadByTheNextProgram) {
  test_database test({.page_size = 400, .slots = 4, .planned_records = 40});
  // Freed pages enough in the ring that each program takes one of them, and appends none, which
  // would wait for the journal's lock.
  ASSERT_TRUE(cs_deletepos(test.db, test.store(test.plain, "freed", varied_text(3000))));
  test.handle.reset();
  const step_signal opened;
  const step_signal committed;
  const step_signal stored;
  ASSERT_TRUE(opened.made() && committed.made() && stored.made());
  {
    const pid_t second = run_beside([&] {
      open_database other = in_transaction_mode("0");
      opened.send();
      if (!committed.came_within(longest_step)) return false;
      const bool done =
          cs_begin(other.db) && other.store(other.item, "SECOND", varied_text(300)) != 0;
      stored.send();
      return done && cs_commit(other.db);
    });
    ASSERT_TRUE(opened.came_within(longest_step));
    open_database first = in_transaction_mode("8");
    ASSERT_TRUE(cs_begin(first.db));
    ASSERT_NE(first.store(first.item, "FIRST", varied_text(300)), 0U);
    ASSERT_TRUE(cs_commit(first.db));
    committed.send();
    // Were the journal's lock let go at the commit, the second would store at once, from the files
    // as they were, and write that over the flush.
    stored.came_within(signal_wait);
    ASSERT_TRUE(cs_flushcache(first.db));
    EXPECT_TRUE(ended_well(second));
  }
  test.reopen();
  EXPECT_NE(find_item(test, "FIRST"), 0U);
  EXPECT_NE(find_item(test, "SECOND"), 0U);
  test.handle.reset();
  EXPECT_TRUE(is_sound_database("db"));
}

// Transaction mode without the writer lock, and a free ring that is empty. The first program
// appends a page, which holds the journal's lock to its commit, and then stores again, which needs
// the ring's lock; the second frees a page, which holds the ring's lock to its commit, and commits.
// Each takes the journal's lock before the ring's, so neither waits on the other: each program's
// own steps are done within a second, and both are kept.
TEST(Journal, TransactionsOfTwoProgramsDoNotWaitOnEachOther) {
  test_database test({.page_size = 400, .slots = 4, .planned_records = 40});
  // Records before and after the one that the second program frees keep the first program's stores
  // off its pages: of the first data page, which every store changes, and of the room that its last
  // page leaves. The two then want no page lock of each other's.
  ASSERT_NE(test.store(test.plain, "before", varied_text(20)), 0U);
  ASSERT_NE(test.store(test.plain, "big", varied_text(1500)), 0U);
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(test.store(test.plain, "after" + std::to_string(i), varied_text(300)), 0U);
  }
  test.handle.reset();
  const step_signal opened;
  const step_signal begun;
  const step_signal appended;
  const step_signal freed;
  ASSERT_TRUE(opened.made() && begun.made() && appended.made() && freed.made());
  const auto done_within_a_second = [](const std::function<bool()>& step) {
    const auto started = std::chrono::steady_clock::now();
    return step() && std::chrono::steady_clock::now() - started < std::chrono::seconds(1);
  };
  {
    const pid_t appending = run_beside([&] {
      open_database other = in_transaction_mode("0");
      opened.send();
      if (!begun.came_within(longest_step) || !cs_begin(other.db) ||
          other.store(other.item, "appended", varied_text(1500)) == 0) {
        return false;
      }
      appended.send();
      // Were the ring's lock taken before the journal's, the second would free its page at once.
      freed.came_within(signal_wait);
      return done_within_a_second([&] {
        return other.store(other.item, "from the ring", varied_text(300)) != 0 &&
               cs_commit(other.db);
      });
    });
    ASSERT_TRUE(opened.came_within(longest_step));
    open_database freeing = in_transaction_mode("0");
    ASSERT_TRUE(cs_begin(freeing.db));
    begun.send();
    ASSERT_TRUE(appended.came_within(longest_step));
    ASSERT_TRUE(cs_deletepos(freeing.db, cs_find(freeing.db, freeing.plain, "big")));
    freed.send();
    EXPECT_TRUE(done_within_a_second([&] { return cs_commit(freeing.db); }));
    EXPECT_TRUE(ended_well(appending));
  }
  test.reopen();
  EXPECT_EQ(cs_find(test.db, test.plain, "big"), 0U);
  EXPECT_NE(find_item(test, "appended"), 0U);
  EXPECT_NE(find_item(test, "from the ring"), 0U);
  test.handle.reset();
  EXPECT_TRUE(is_sound_database("db"));
}

// An area added, moved or marked inside a transaction ends no unit of the transaction's: a rollback
// takes all of it back and leaves no unit open, and another program writes at once.
TEST(Journal, AChangeOfTheAreasInATransactionEndsNoUnitThatItDidNotBegin) {
  test_database test({.page_size = 400, .slots = 4, .planned_records = 40});
  busy_fill(test);
  test.handle.reset();
  const file_bytes before = area_files();
  {
    open_database changing = in_transaction_mode("0");
    ASSERT_TRUE(cs_begin(changing.db));
    ASSERT_NE(changing.store(changing.plain, "in the transaction", varied_text(300)), 0U);
    ASSERT_TRUE(cs_addarea(changing.db, "more.dat", 1));
    ASSERT_TRUE(cs_setinuse(changing.db, true));
    EXPECT_TRUE(unit_is_open(changing.db));
    EXPECT_TRUE(cs_rollback(changing.db));
    EXPECT_FALSE(unit_is_open(changing.db));
    const auto started = std::chrono::steady_clock::now();
    open_database other = second_handle();
    EXPECT_NE(other.store(other.plain, "beside"), 0U);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    other.handle.reset();
  }
  EXPECT_FALSE(fs::exists("more.dat"));
  test.reopen();
  EXPECT_EQ(cs_find(test.db, test.plain, "in the transaction"), 0U);
  EXPECT_FALSE(cs_isinuse(test.db));
  test.handle.reset();
  EXPECT_TRUE(is_sound_database("db"));
}

// A journal of the layout before areas were named by their places: one with a unit left open is
// refused with what to do, one without is begun anew.
TEST(Journal, AJournalOfTheEarlierLayoutIsTakenBackOnlyByItsOwnVersion) {
  test_database test;
  test.store(test.item, "one");
  test.handle.reset();
  std::string earlier = forged_journal({first_area_named("db.mdb"), {.place = 4096, .bytes = "x"}});
  earlier.replace(0, 8, "QRXUNDO1");
  write_file("db.mdj", earlier);
  const file_bytes before = files_here(true);
  const dos::recovered refused = dos::recover_journal("db.mdb", area_chain_rules());
  EXPECT_EQ(refused.outcome, dos::recovery::failed);
  EXPECT_THAT(refused.why, ::testing::HasSubstr("earlier version"));
  EXPECT_FALSE(cs_open("db"));
  EXPECT_TRUE(same_files(files_here(true), before));

  earlier.replace(8, 8, std::string(8, '\0'));
  write_file("db.mdj", earlier);
  test.reopen();
  ASSERT_TRUE(test.db != nullptr);
  EXPECT_NE(test.store(test.item, "two"), 0U);
  EXPECT_EQ(read_file("db.mdj").substr(0, 8), "QRXUNDO2");
}

// A journal whose first bytes are damaged is begun anew, and the numbers of its units with it: the
// records of an earlier unit that ended must not come to count for a new one that dies.
TEST(Journal, AJournalBegunAnewForgetsTheRecordsOfEarlierUnits) {
  const scenario& run = scenarios()[2];
  const engine_scratch scratch;
  const outcome expected = outcome_of(run);
  put_back(areas_of(expected.before));
  run_change(run);
  ASSERT_TRUE(same_files(area_files(), expected.after));
  file_bytes damaged = files_here(true);
  ASSERT_EQ(number_at<std::uint64_t>(damaged.at("db.mdj"), 16), 1U);
  damaged["db.mdj"][0] = 'X';
  const scenario store{
      .change = [](open_database& t) { return t.store(t.item, "after", varied_text(100)) != 0; }};
  for (int number = 1;; ++number) {
    SCOPED_TRACE(formatted("write %d", number));
    put_back(damaged);
    if (!ends_at_write(number, [&] { run_change(store); })) break;
    recover(number % 3);
    ASSERT_TRUE(same_files(area_files(), expected.after));
  }
}

// With a page cache, an area that is added and then written in the same unit: a recovery that dies
// after it has removed the new area is done again, without it.
TEST(Journal, ARecoveryCutShortAfterItRemovedANewAreaIsDoneAgain) {
  const scenario run{"an added area that is filled",
                     {.page_size = 400, .slots = 4, .planned_records = 40},
                     busy_fill,
                     [](open_database& t) {
                       if (!cs_addarea(t.db, "more.dat", 1)) return false;
                       for (int i = 0; i < 8; ++i) {
                         if (t.store(t.item, "more" + std::to_string(i), varied_text(300)) == 0)
                           return false;
                       }
                       return cs_flushcache(t.db);
                     },
                     "3"};
  const engine_scratch scratch;
  const outcome expected = outcome_of(run);
  ASSERT_TRUE(expected.after.contains("more.dat"));
  const file_bytes before = areas_of(expected.before);
  int redone = 0;
  for (int number = 1;; ++number) {
    SCOPED_TRACE(formatted("write %d", number));
    put_back(expected.before);
    if (!ends_at_write(number, [&] { run_change(run); })) break;
    const file_bytes left = files_here(true);
    if (!left.contains("more.dat")) continue;
    for (int again = 1;; ++again) {
      SCOPED_TRACE(formatted("recovery ended at its write %d", again));
      put_back(left);
      if (!ends_at_write(again, [] { recovery_in("db.mdb"); })) break;
      if (fs::exists("more.dat")) continue;
      ASSERT_NE(recovery_in("db.mdb"), dos::recovery::failed);
      ASSERT_TRUE(same_files(area_files(), before));
      ++redone;
    }
  }
  EXPECT_GT(redone, 0);
}

// A unit that writes, adds an area and fills it, taken back by its writer after one of its writes
// fails, and the writer killed at each write of that: the next program finishes the undo.
TEST(Journal, AnUndoThatADeathCutsShortIsFinishedByTheNextProgram) {
  const scenario run{
      "an added area that is filled",
      {.page_size = 400, .slots = 4, .planned_records = 40},
      busy_fill,
      [](open_database& t) {
        if (t.store(t.item, "before", varied_text(300)) == 0 || !cs_addarea(t.db, "more.dat", 1)) {
          return false;
        }
        for (int i = 0; i < 8; ++i) {
          if (t.store(t.item, "more" + std::to_string(i), varied_text(300)) == 0) return false;
        }
        return cs_flushcache(t.db);
      },
      "3"};
  const engine_scratch scratch;
  const outcome expected = outcome_of(run);
  const file_bytes before = areas_of(expected.before);
  int finished = 0;
  for (int failing = 1;; ++failing) {
    put_back(expected.before);
    if (!ends_at_write(failing, [&] { run_change(run); })) break;  // the run has fewer writes
    for (int again = 1;; ++again) {
      SCOPED_TRACE(
          formatted("write %d failed, and the writer died %d writes later", failing, again));
      put_back(expected.before);
      if (!ends_at_write(
              failing + again, [&] { run_change(run); }, failing))
        break;
      ASSERT_NE(recovery_in("db.mdb"), dos::recovery::failed);
      ASSERT_TRUE(same_files(area_files(), before));
      ++finished;
    }
  }
  EXPECT_GT(finished, 10);
}

// An area may not take a journal's name: making it would remove the journal, and the next program
// would take the area for a damaged journal.
TEST(Journal, AnAreaCannotBeGivenAJournalsName) {
  test_database test;
  test.store(test.item, "one");
  ASSERT_TRUE(cs_addarea(test.db, "more.dat", 1));
  const file_bytes before = files_here(true);
  for (const char* name : {"db.mdj", "DB.MDJ", "other.mdj"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(cs_addarea(test.db, name, 1));
    EXPECT_EQ(cs_status, cs_code::cannot_create);
    EXPECT_FALSE(cs_changearea(test.db, "more.dat", name));
    EXPECT_TRUE(same_files(files_here(true), before));
  }
}

// Two programs find the same unit left open: the one that comes second, while the first puts it
// back slowly, reads only once that is done.
TEST(Journal, ASecondProgramWaitsForARecoveryInProgress) {
  const scenario& run = scenarios()[2];
  const engine_scratch scratch;
  const outcome expected = outcome_of(run);
  put_back(expected.before);
  ASSERT_TRUE(ends_at_write(20, [&] { run_change(run); }));
  std::array<int, 2> started{};
  ASSERT_EQ(::pipe(started.data()), 0);
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    bool told = false;
    dos::set_transfer_fault([&](dos::transfer direction) {
      if (direction != dos::transfer::write) return false;
      if (!told) told = ::write(started[1], "x", 1) == 1;
      ::usleep(10000);
      return false;
    });
    ::_exit(recovery_in("db.mdb") == dos::recovery::taken_back ? 0 : 1);
  }
  char byte = 0;
  ASSERT_EQ(::read(started[0], &byte, 1), 1);
  EXPECT_NE(recovery_in("db.mdb"), dos::recovery::failed);
  EXPECT_TRUE(same_files(area_files(), areas_of(expected.before)));
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ::close(started[0]);
  ::close(started[1]);
}

TEST(Journal, TheUnitOfAWriterThatLivesIsLeftAlone) {
  test_database test({.page_size = 400, .slots = 4, .planned_records = 40});
  busy_fill(test);
  test.handle.reset();
  const scoped_variable cache("BUFFERCOUNT", "3");
  open_database writer;
  writer.reopen();
  ASSERT_NE(writer.store(writer.item, "one more", varied_text(2000)), 0U);
  const file_bytes during = area_files();
  EXPECT_EQ(recovery_in("db.mdb"), dos::recovery::writer_alive);
  {
    const open_database reader = second_handle();
    EXPECT_NE(find_item(reader, "hub"), 0U);
  }
  EXPECT_TRUE(same_files(area_files(), during));
  ASSERT_TRUE(cs_close(writer.handle.release()));
  EXPECT_EQ(recovery_in("db.mdb"), dos::recovery::clean);
  EXPECT_TRUE(is_sound_database("db"));
}

TEST(Journal, AReaderThatCannotTakeBackAUnitLeftOpenStops) {
  const scenario& run = scenarios()[2];
  const engine_scratch scratch;
  const outcome expected = outcome_of(run);
  put_back(expected.before);
  ASSERT_TRUE(ends_at_write(20, [&] { run_change(run); }));
  dos::set_transfer_fault(
      [](dos::transfer direction) { return direction == dos::transfer::write; });
  EXPECT_FALSE(cs_open("db"));
  EXPECT_EQ(cs_status, cs_code::locked);
  dos::set_transfer_fault({});
  recover(1);
  EXPECT_TRUE(same_files(area_files(), areas_of(expected.before)));
}

// Once the files could not be put back, the unit cannot be ended either, which would make the torn
// files pass for whole ones: it stays for the next program.
TEST(Journal, AUnitThatCouldNotBeTakenBackStaysOpen) {
  const scenario& run = scenarios()[2];
  const engine_scratch scratch;
  const outcome expected = outcome_of(run);
  put_back(expected.before);
  {
    const dos::owned_journal log = dos::open_journal("db.mdb", area_chain_rules());
    const dos::owned_file area = dos::open_file("db.mdb");
    ASSERT_TRUE(log && area);
    dos::attach_journal(*log, *area, 0);
    const std::string changed(700, 'x');
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(changed.data()), changed.size());
    ASSERT_TRUE(dos::write_at(*area, 500, bytes) && dos::write_at(*area, 1500, bytes));
    dos::set_transfer_fault(
        [](dos::transfer direction) { return direction == dos::transfer::write; });
    EXPECT_FALSE(dos::undo_unit(*log));
    dos::set_transfer_fault({});
    EXPECT_FALSE(dos::end_unit(*log));
    EXPECT_TRUE(dos::unit_is_open(*log));
  }
  EXPECT_EQ(recovery_in("db.mdb"), dos::recovery::taken_back);
  EXPECT_TRUE(same_files(area_files(), areas_of(expected.before)));
}

TEST(Journal, AUnitThatChangesNothingWritesNothing) {
  const test_database test;
  const dbkey record = test.store(test.item, "one");
  const std::string journal = read_file("db.mdj");
  std::array<std::uint8_t, 8> data{};
  EXPECT_EQ(cs_relate(test.db, test.uses, record, 999999), false);
  EXPECT_TRUE(cs_find(test.db, test.item, "one", data) != 0);
  EXPECT_EQ(read_file("db.mdj"), journal);
}

}  // namespace
}  // namespace qrx::testing

namespace qrx::testing {
namespace {

// A unit held open ends only at its outermost close, which keeps it or takes all of it back; once
// an update in it has failed, nothing more is changed until it is closed, and the handle then
// carries on from the files as they were before it.
TEST(Journal, AUnitHeldOpenIsKeptOrTakenBackWhole) {
  test_database test({.page_size = 400, .slots = 4, .planned_records = 40});
  busy_fill(test);
  const file_bytes before = area_files();
  const auto store_two = [&] {
    return test.store(test.item, "one") != 0 && test.store(test.item, "two", "data") != 0;
  };

  ASSERT_TRUE(cs_openunit(test.db) && cs_openunit(test.db) && store_two());
  EXPECT_TRUE(cs_closeunit(test.db, unit_ending::keep));
  EXPECT_TRUE(unit_is_open(test.db));
  EXPECT_TRUE(cs_closeunit(test.db, unit_ending::take_back));
  EXPECT_FALSE(unit_is_open(test.db));
  EXPECT_TRUE(same_files(area_files(), before));
  EXPECT_EQ(find_item(test, "one"), 0u);

  ASSERT_TRUE(cs_openunit(test.db) && store_two());
  int countdown = 1;
  dos::set_transfer_fault([&](dos::transfer direction) {
    return direction == dos::transfer::write && --countdown == 0;
  });
  EXPECT_EQ(test.store(test.item, "three"), 0u);
  dos::set_transfer_fault({});
  EXPECT_TRUE(same_files(area_files(), before));
  EXPECT_EQ(test.store(test.item, "four"), 0u);
  EXPECT_EQ(cs_status, cs_code::write_failed);
  EXPECT_FALSE(cs_closeunit(test.db, unit_ending::keep));
  EXPECT_TRUE(same_files(area_files(), before));

  ASSERT_TRUE(cs_openunit(test.db) && store_two() && cs_closeunit(test.db, unit_ending::keep));
  EXPECT_NE(find_item(test, "two"), 0u);
  EXPECT_FALSE(unit_is_open(test.db));
  EXPECT_FALSE(cs_closeunit(test.db, unit_ending::keep));
  EXPECT_EQ(cs_status, cs_code::bad_argument);
}

}  // namespace
}  // namespace qrx::testing
