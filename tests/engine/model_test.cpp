// Seeded random work, compared with a model in memory and judged by the structure check.
#include <algorithm>
#include <iterator>
#include <map>
#include <random>
#include <set>

#include "engine/cs_scans.h"
#include "engine/cs_transactions.h"
#include "engine/cs_writers.h"
#include "engine_fixture.h"

namespace qrx::testing {
namespace {

// Each random step is applied both to the database under test and to a std::map keyed by dbkey, so
// the map always states what the database should hold. A round closes and reopens the database,
// takes 500 steps and then reads everything back to compare it with the map. One random generator
// in model_run drives all choices, which makes a run repeatable for its parameters. Transactions
// are mirrored by keeping a copy of the map at begin and putting it back when the work is dropped.
// Links are kept at both ends, so a step that changes one end must change the other.
struct model_record {
  bool is_item = false;
  std::string name;
  std::string data;
  std::multiset<dbkey> uses;
  std::multiset<dbkey> used_by;
};

using model = std::map<dbkey, model_record>;

struct configuration {
  int page_size;
  int slots;
  bool long_names;
  int buffers;
  bool direct;
  bool writer;  // holds the writer lock, and so reads pages where they lie
};

struct model_run {
  configuration setup;
  std::mt19937 random;
  // Its initializer reads setup, so setup has to be declared, and thus initialized, before it.
  test_database test{{setup.page_size, setup.slots, 40}};
  model records;
  model committed;  // while a transaction is open
  int areas = 1;

  // The limit must not be zero, since it is the divisor. Results run from 0 to limit - 1.
  std::size_t below(std::size_t limit) { return random() % limit; }

  // The lowest dbkeys are chosen often, so that some records get many links.
  model::value_type& any_record() {
    // With 100 records, half the draws pick among the first 3 and the other half among all 100.
    // The map must not be empty.
    const std::size_t among =
        below(2) == 0 ? std::min<std::size_t>(3, records.size()) : records.size();
    return *std::next(records.begin(), static_cast<std::ptrdiff_t>(below(among)));
  }

  entity_type_handle type_of(const model_record& record) const {
    return record.is_item ? test.item : test.plain;
  }
};

std::multiset<dbkey> as_set(const dbkey_list& list) { return {list.begin(), list.end()}; }

void store(model_run& run) {
  model_record record{.is_item = run.below(4) != 0};
  const std::size_t number = run.below(400);
  // Padding depends only on the number and the type, so equal numbers give equal names within a
  // type. With long names, number 7 gives 259 % 120 = 19 extra characters for an item and 259 for
  // a plain record.
  const std::size_t padding = run.setup.long_names ? number * 37 % (record.is_item ? 120 : 600) : 0;
  record.name = std::to_string(number) + std::string(padding, 'n');
  const std::size_t most_data = run.below(10) == 0 ? 3 * run.test.db->page_size : 60;
  // An item may have no data, but a plain record gets at least one byte. At a page size of 400,
  // one store in ten draws from 0 to 1199 bytes for an item, which can exceed a page.
  record.data = varied_text(run.below(most_data) + (record.is_item ? 0 : 1), number);

  if (const dbkey key = run.test.store(run.type_of(record), record.name, record.data)) {
    ASSERT_TRUE(run.records.emplace(key, record).second);
    return;
  }
  // A refused store is accepted only as a duplicate, and then the model must already hold that
  // name under the same type. The model is left unchanged.
  ASSERT_EQ(cs_status, cs_code::duplicate);
  ASSERT_TRUE(std::ranges::any_of(run.records, [&](const auto& entry) {
    return entry.second.is_item == record.is_item && entry.second.name == record.name;
  }));
}

// A record that only its dbkey and its links lead to.
void store_unnamed(model_run& run) {
  const model_record record{.data = varied_text(run.below(2 * run.test.db->page_size) + 1)};
  const dbkey key = cs_storeunnamed(run.test.db, run.test.plain, bytes_of(record.data));
  ASSERT_NE(key, 0U);
  ASSERT_TRUE(run.records.emplace(key, record).second);
}

void modify(model_run& run) {
  auto& [key, record] = run.any_record();
  if (record.data.empty()) return;
  // The new data has the same length as the old, and the record must keep its dbkey.
  record.data = varied_text(record.data.size(), run.below(1000));
  ASSERT_TRUE(cs_findposupd(run.test.db, key));
  ASSERT_EQ(cs_modify(run.test.db, key, bytes_of(record.data)), key);
}

void relate(model_run& run) {
  auto& [from, user] = run.any_record();
  // Both draws may give the same record. It then links to itself and gains an entry in each of its
  // two sets. Repeated links between a pair are counted separately.
  auto& [to, used] = run.any_record();
  ASSERT_TRUE(cs_relate(run.test.db, run.test.uses, from, to));
  user.uses.insert(to);
  used.used_by.insert(from);
}

void unrelate(model_run& run) {
  auto& [from, user] = run.any_record();
  if (user.uses.empty()) return;
  const dbkey to = user.uses.extract(user.uses.begin()).value();
  // Extracting by key takes out a single copy, so other links between the same pair remain.
  // erase(from) would drop them all.
  run.records[to].used_by.extract(from);
  // The link was made from the user's side and is removed through the inverse relation, with the
  // two ends swapped.
  ASSERT_TRUE(cs_unrel(run.test.db, run.test.uses->inverse, to, from));
}

void remove(model_run& run) {
  const auto position = static_cast<std::ptrdiff_t>(run.below(run.records.size()));
  const dbkey key = std::next(run.records.begin(), position)->first;
  ASSERT_TRUE(cs_deletepos(run.test.db, key));
  run.records.erase(key);
  // Deleting a record takes its links with it, so here erase drops every copy of the key at the
  // other ends.
  for (auto& [other_key, other] : run.records) {
    other.uses.erase(key);
    other.used_by.erase(key);
  }
}

void compare(model_run& run) {
  const test_database& test = run.test;
  std::size_t items = 0;
  std::set<std::string> item_names;
  for (const auto& [key, record] : run.records) {
    const dbkey found =
        record.name.empty() ? key : cs_find(test.db, run.type_of(record), record.name);
    // Several records may share a name, so the lookup may return a different dbkey. Only the name
    // has to agree.
    ASSERT_TRUE(run.records.contains(found) && run.records[found].name == record.name) << key;
    ASSERT_EQ(cs_findpos(test.db, key).value_or(cs_record{}).name, record.name);
    ASSERT_TRUE(test.data_of(key) == record.data) << key;
    ASSERT_EQ(as_set(cs_findrel(test.db, test.uses, key)), record.uses);
    ASSERT_EQ(as_set(cs_findrel(test.db, test.uses->inverse, key)), record.used_by);
    // A record that links to itself is expected twice here, once from each direction.
    std::multiset<dbkey> partners = record.uses;
    partners.insert(record.used_by.begin(), record.used_by.end());
    ASSERT_EQ(as_set(cs_findall(test.db, key)), partners) << key;
    if (record.is_item) item_names.insert(record.name);
    items += record.is_item ? 1 : 0;
  }
  ASSERT_EQ(cs_findidx(test.db, "Item").size(), items);

  // Records that share a name are visited once.
  ASSERT_EQ(cs_btcount(test.db, test.item), std::ssize(item_names));
  std::vector<std::string> visited;
  // The size limit lets the walk go at most one name too far. If the index ran in a circle, the
  // loop would still end and the comparison below would fail.
  for (dbkey at = cs_btfirst(test.db, test.item);
       at != 0 && run.records.contains(at) && visited.size() <= item_names.size();) {
    visited.push_back(run.records[at].name);
    at = cs_btnext(test.db, test.item, visited.back());
  }
  ASSERT_TRUE(std::ranges::equal(visited, item_names));
}

void turn_transaction(model_run& run) {
  cs_handle* db = run.test.db;
  if (!db->in_transaction) {
    ASSERT_TRUE(cs_begin(db));
    run.committed = run.records;
  } else if (run.below(2) == 0) {
    ASSERT_TRUE(cs_commit(db) || cs_status == cs_code::no_held_pages);
  } else {
    ASSERT_TRUE(cs_rollback(db));
    // In direct mode the changes made since begin are expected to survive a rollback, so the model
    // keeps them.
    if (!run.setup.direct) run.records = run.committed;
  }
}

// Closing drops an open transaction.
void check_and_reopen(model_run& run) {
  if (awaits_commit(run.test.db)) run.records = run.committed;
  // The handle gives up ownership first, so the database is closed once and the result can be
  // checked. The files are examined only after that.
  ASSERT_TRUE(cs_close(run.test.handle.release()));
  ASSERT_TRUE(is_sound_database("db"));
  ASSERT_EQ(raw::read_database("db").records.size(), run.records.size() + 4);
  const scoped_variable buffers("BUFFERCOUNT", std::to_string(run.setup.buffers));
  run.test.reopen();
  // Direct mode and the writer lock belong to the open handle, so they are set again after each
  // reopen.
  run.test.db->direct = run.setup.direct;
  ASSERT_TRUE(!run.setup.writer || cs_lockwriter(run.test.db));
  if (run.below(2) == 0) {
    ASSERT_TRUE(cs_addarea(run.test.db, "area" + std::to_string(++run.areas), 100));
  }
}

void take_step(model_run& run) {
  const std::size_t roll = run.below(100);
  if (roll < 2) return store_unnamed(run);
  // An empty model leads to a store, because the steps below draw from the existing records.
  if (roll < 20 || run.records.empty()) return store(run);
  if (roll < 25) return modify(run);
  if (roll < 70) return relate(run);
  if (roll < 86) return unrelate(run);
  if (roll < 97) return remove(run);
  turn_transaction(run);
}

using ModelRun = ::testing::TestWithParam<std::tuple<int, int, bool, int, bool, bool>>;

TEST_P(ModelRun, AgreesWithTheModelAndStaysSound) {
  const auto [page_size, slots, long_names, buffers, direct, writer] = GetParam();
  // Direct mode and writer lock are left out of the seed, so runs that differ only in these start
  // with the same random sequence.
  const auto seed = static_cast<unsigned>(page_size + slots + buffers + (long_names ? 1000 : 0));
  model_run run{{page_size, slots, long_names, buffers, direct, writer}, std::mt19937(seed)};
  for (int round = 0; round < 6; ++round) {
    // Coming first, this also applies the configuration before the first step. A fatal failure
    // only leaves the function it occurs in, so the wrapper is needed to stop the test.
    ASSERT_NO_FATAL_FAILURE(check_and_reopen(run)) << "round " << round;
    for (int step = 0; step < 500; ++step) {
      ASSERT_NO_FATAL_FAILURE(take_step(run)) << "round " << round << ", step " << step;
    }
    ASSERT_NO_FATAL_FAILURE(compare(run)) << "round " << round;
  }
  // Checks the files once more, after the work of the last round.
  check_and_reopen(run);
}

// Page size, slots, long names, cache buffers, direct mode, writer lock.
INSTANTIATE_TEST_SUITE_P(Engine, ModelRun,
                         ::testing::Combine(::testing::Values(400, 4096), ::testing::Values(3, 100),
                                            ::testing::Bool(), ::testing::Values(0, 5),
                                            ::testing::Bool(), ::testing::Bool()));

}  // namespace
}  // namespace qrx::testing
