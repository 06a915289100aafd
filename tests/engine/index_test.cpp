/*
 * Checks the name index from its stored bytes up to long random runs. The scripted tests enter and
 * remove names, then compare the tree read back from the file, printed as text, with a shape
 * written by hand; their record numbers are invented, so they use the soundness check that leaves
 * index contents out. Others make an entry fail, through its size or a failed write, or roll it
 * back, and expect the tree as it was before. The parameterized test at the end plays the same
 * steps on the index and on a sorted map and compares the answers.
 */
#include <algorithm>
#include <iterator>
#include <map>
#include <random>

#include "engine/cs_btsearch.h"
#include "engine/cs_records.h"
#include "engine/cs_scans.h"
#include "engine/cs_transactions.h"
#include "index_fixture.h"
#include "support/kr_text.h"
#include "testing/structure_check.h"

namespace qrx::testing {
namespace {

using namespace std::string_literals;

// "x:3" stands for "xxx".
std::string expanded(std::string_view word) {
  const auto length = text_after(word, ':');
  if (!length) return std::string(word);
  return std::string(static_cast<std::size_t>(leading_number(*length)), word.front());
}

// Only the first letter and the length survive, which is enough for runs of one letter: 100 times
// b prints as b:100, while ee stays as it is.
std::string abbreviated(const std::string& key) {
  return key.size() > 2 ? key.substr(0, 1) + ":" + std::to_string(key.size()) : key;
}

// A tree as "[[a b*2] c [c d]]": a root with two leaves, in which b has two records.
std::string shape_of(const raw::database& raw, dbkey base) {
  const raw::index_page& page = raw.index_pages.at(base);
  std::string text;
  for (const raw::index_entry& entry : page.entries) {
    if (!page.is_leaf) text += " " + shape_of(raw, entry.child);
    text += " " + abbreviated(entry.key);
    if (entry.records.size() > 1) text += "*" + std::to_string(entry.records.size());
  }
  if (!page.is_leaf) text += " " + shape_of(raw, page.tail.child);
  return "[" + std::string(trim(text)) + "]";
}

std::string shape() {
  const raw::database raw = raw::read_database(indexed_database::name);
  // A damaged file yields its fault text, which matches no expected shape, so one comparison
  // covers both.
  return raw.fault.empty() ? shape_of(raw, stored_root(raw)) : raw.fault;
}

// Enters each word as a name; "-word" removes the record that was last entered under it.
void play(const indexed_database& index, std::string_view script) {
  // Records are numbered 1, 2, 3 in the order of entry, repeated words included. In "a b b -b" the
  // removal asks for record 3 and leaves record 2 under b. A failed assertion ends only this
  // function, not the calling test.
  std::map<std::string, dbkey> latest;
  dbkey record = 0;
  for (const std::string_view word : split_words(script)) {
    const std::string key = expanded(trim_start(word, "-"));
    if (word.front() == '-') {
      ASSERT_TRUE(index.remove(key, latest[key])) << word;
    } else {
      ASSERT_TRUE(index.enter(key, latest[key] = ++record)) << word;
    }
  }
}

TEST(Index, LaysOutALeafByteForByte) {
  const indexed_database index(400, 4);
  ASSERT_TRUE(index.enter("bc", 7) && index.enter("a", 0x01020304) && index.enter("bc", 5));

  const raw::database raw = raw::read_database(index.name);
  // Entries of 10 and 17 bytes and a tail of 4 follow the 24-byte header, which puts the free
  // offset at 55. Of the 372 bytes between header and trailer they take 31 and two slots take 4,
  // leaving 337. The negative slot marks the entry with a list of records, which keeps 7 and 5 in
  // the order of entry.
  const std::string page =
      read_file(index.file).substr(raw::page_of(raw, stored_root(raw))->file_offset, 400);
  // Free offset 55, 337 free bytes, two entries.
  EXPECT_EQ(page.substr(4, 20), "\xDB\0\x37\0\x51\x01\0\0\2\0\0\0"s + std::string(8, '\0'));
  EXPECT_EQ(page.substr(24, 10), "\4\3\2\1\1\0\0\0a\0"s);
  EXPECT_EQ(page.substr(34, 17), "\2\0\1\0\0\0bc\0\7\0\0\0\5\0\0\0"s);
  EXPECT_EQ(page.substr(51, 4), "\0\0\0\0"s);
  // Slot 1 is -34, slot 0 is 24, and the page is a leaf.
  EXPECT_EQ(page.substr(392), "\xDE\xFF\x18\0\1\0\0\0"s);
}

TEST(Index, SplitsAndShiftsIntoTheExpectedShapes) {
  // A split or shift copies the first key of the right leaf up as the separator. In "full
  // neighbour", i splits the leaf into [b d] f [f h i]; k finds the right leaf full and moves f to
  // the left one, and l moves h. At m both are full, so the right leaf is split.
  const struct {
    const char* what;
    int slots;
    const char* script;
    const char* shape;
  } cases[] = {
      {"split, lowest key", 4, "b d f h a", "[[a b] d [d f h]]"},
      {"split, second key", 4, "b d f h c", "[[b] c [c d f h]]"},
      {"split, middle key", 4, "b d f h e", "[[b d] e [e f h]]"},
      {"split, highest key", 4, "b d f h i", "[[b d] f [f h i]]"},
      {"shift of the first entry", 4, "b d f h i j k", "[[b d f] h [h i j k]]"},
      {"shift, new key becomes first", 4, "b d f h i j g", "[[b d f] g [g h i j]]"},
      {"shift of the new key", 4, "b d f h i j -f k g", "[[b d g] h [h i j k]]"},
      {"full neighbour", 4, "b d f h i j k l m", "[[b d f h] i [i j] k [k l m]]"},
      {"node split, last separator", 3, "a b c d e f g h i j k l m",
       "[[[a b c] d [d e f] g [g h i]] j [[j k] l [l m]]]"},
      {"node split, new separator moves up", 3, "a b c d e f g h i j k l ee",
       "[[[a b c] d [d e]] ee [[ee f] g [g h i] j [j k l]]]"},
      {"node split, first separator", 3, "a b c d e f g h i j k l bb",
       "[[[a b] bb [bb c] d [d e f]] g [[g h i] j [j k l]]]"},
      {"emptied leaves stay and are used again", 3, "a b c d -a -b -c -d c", "[[] c [c]]"},
      {"long keys move the cut right", 100, "a b c d x:140 y:140 z:140",
       "[[a b c d x:140] y:140 [y:140 z:140]]"},
      {"long keys move the cut left", 100, "w x y z c:140 b:140 a:140",
       "[[a:140 b:140] c:140 [c:140 w x y z]]"},
      {"a shift that is not enough", 100, "a:170 b:170 c -b:170 d:170 e:150 f:100",
       "[[a:170 c] d:170 [d:170] e:150 [e:150 f:100]]"},
      {"duplicate into the last 6 bytes", 100, "a:100 b:100 c:100 d:18 b:100",
       "[a:100 b:100*2 c:100 d:18]"},
      {"duplicate with 5 bytes left", 100, "a:100 b:100 c:100 d:19 b:100",
       "[[a:100 b:100*2] c:100 [c:100 d:19]]"},
      {"lists move whole, and shrink", 3, "a a b b b c c d e f -a", "[[a b*3 c*2] d [d e f]]"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const indexed_database index(400, test.slots);
    play(index, test.script);
    EXPECT_EQ(shape(), test.shape);
    EXPECT_TRUE(is_sound_but_for_index_contents(index.name));
    // The root kept in the type handle has to change together with the one in the definition
    // record.
    EXPECT_EQ(index.type->index_root, stored_root(raw::read_database(index.name)));
  }
}

TEST(Index, RefusesAStoreWhoseNameHasNoPlace) {
  // A leaf of 400 bytes has 368 for entries, and each costs 11 more than its name. Names of 100
  // and 300 bytes need 111 + 311 = 422, and two of 200 also need 422.
  const struct {
    const char* stored;
    const char* refused;
  } cases[] = {
      {"a:100 c:100", "b:300"},  // shares a leaf with neither neighbour
      {"a:200 b:200", "c:200"},  // two such separators fit no node
  };
  for (const auto& test : cases) {
    const indexed_database index(400, 100);
    for (const std::string_view word : split_words(test.stored)) {
      ASSERT_NE(cs_store(index.db, index.type, expanded(word)), 0U);
    }
    const auto before = list_database(index.name);

    EXPECT_EQ(cs_store(index.db, index.type, expanded(test.refused)), 0U);
    EXPECT_EQ(cs_status, cs_code::index_error);
    EXPECT_EQ(index.type->index_entries, 2);
    EXPECT_EQ(list_database(index.name), before);
    EXPECT_TRUE(is_sound_database(index.name));
  }
}

TEST(Index, MovesASplitWhoseKeyHasNoPlaceAbove) {
  const indexed_database index(400, 100);
  play(index, "a:100 b:173 z:200");
  ASSERT_EQ(shape(), "[[a:100 b:173] z:200 [z:200]]");
  // Split before b, the leaf would give the root a key that it has no room for.
  play(index, "c:119");
  EXPECT_EQ(shape(), "[[a:100 b:173] c:119 [c:119] z:200 [z:200]]");
  EXPECT_TRUE(is_sound_but_for_index_contents(index.name));
}

// A node takes two keys of (page size - 58) / 2 bytes and its tail, so names of that length fill an
// index of any height in any order; a byte more, and a root with one key can take no other.
TEST(Index, GivesEveryNameAPlaceUpToTheLimitThatItStates) {
  for (const int page_size : {400, 4096}) {
    // Header, trailer and tail take 32 bytes, and each of two keys costs 13 more than its length,
    // which makes 58. For 400 bytes the limit is 171, and 32 + 2 * 184 = 400.
    const std::size_t limit = (static_cast<std::size_t>(page_size) - 58) / 2;
    for (const std::size_t length : {limit, limit + 1}) {
      for (const int order : {1, -1, 37}) {  // rising, falling, scattered
        SCOPED_TRACE(std::to_string(page_size) + ": " + std::to_string(length) + " bytes, order " +
                     std::to_string(order));
        const indexed_database index(page_size, 100);
        int entered = 0;
        // Adding 100 first keeps the remainder from going negative in the falling order, and 37
        // shares no factor with 100, so each order runs through 100 different names. Their numbers
        // have three digits, hence length - 3.
        for (int i = 0; i < 100 && index.enter(std::to_string(100 + (order * i + 100) % 100) +
                                                   std::string(length - 3, 'x'),
                                               static_cast<dbkey>(i + 1));
             ++i) {
          ++entered;
        }
        if (length == limit) {
          EXPECT_EQ(entered, 100);
        } else {
          EXPECT_LT(entered, 100);
          EXPECT_EQ(cs_status, cs_code::index_error);
        }
        EXPECT_EQ(cs_btcount(index.db, index.type), entered);
        EXPECT_TRUE(is_sound_but_for_index_contents(index.name));
      }
    }
  }
}

TEST(Index, LetsAListGrowUntilItFillsALeaf) {
  const indexed_database index(400, 100);
  play(index, "a z");
  // A leaf with m alone spends 14 bytes on tail, slot, key and the fixed fields of the list, and 4
  // on each record. So 89 records take 370 of 372 bytes, and a 90th would need 374.
  dbkey records = 0;
  while (records < 100 && index.enter("m", 1000 + records)) ++records;
  EXPECT_EQ(cs_status, cs_code::index_error);
  EXPECT_EQ(shape(), "[[a] m [m*89] z [z]]");
}

TEST(Index, RemovesOnlyARecordThatItHolds) {
  const indexed_database index(400, 4);
  EXPECT_FALSE(index.remove("a", 1));
  EXPECT_EQ(cs_status, cs_code::not_found);
  play(index, "a b b");
  for (const char* key : {"a", "b", "c"}) {
    EXPECT_FALSE(index.remove(key, 9));
    EXPECT_EQ(cs_status, cs_code::not_found);
  }
  EXPECT_EQ(shape(), "[a b*2]");
  // This counts records, so b counts twice, whereas cs_btcount counts different names.
  EXPECT_EQ(index.type->index_entries, 3);
}

TEST(Index, KeepsTheOtherRecordOfANameThatIsDeleted) {
  // With one bucket, a second "twin" is stored in the gap before the first one's page.
  const indexed_database index(4096, 3, 1);
  const dbkey filler = cs_store(index.db, index.type, "filler");
  const dbkey first = cs_store(index.db, index.type, "twin");
  ASSERT_TRUE(cs_deletepos(index.db, filler));
  const dbkey second = cs_store(index.db, index.type, "twin");
  EXPECT_EQ(keys_of(cs_findidx(index.db, "Name")), std::vector({first, second}));

  // Both records have the same name and the second lies earlier in the chain, so the delete must
  // pick its index entry by record, not by name alone.
  ASSERT_TRUE(cs_deletepos(index.db, first));
  EXPECT_EQ(keys_of(cs_findidx(index.db, "Name")), std::vector({second}));
  EXPECT_TRUE(is_sound_database(index.name));
}

TEST(Index, StaysAsItWasWhenAWriteFailsDuringARootSplit) {
  const indexed_database index(400, 3);
  play(index, "a b c d e f g h i j k l");
  const std::string before = shape();
  int failing = 0;
  for (;; ++failing) {
    int writes = 0;
    // Only the write numbered failing fails in a round; those after it go through. The rounds
    // share one open database, so each also starts from the state in memory that the failed round
    // before it left.
    dos::set_transfer_fault(
        [&](dos::transfer kind) { return kind == dos::transfer::write && writes++ == failing; });
    const bool entered = index.enter("m", 99);
    dos::set_transfer_fault(nullptr);
    ASSERT_TRUE(is_sound_but_for_index_contents(index.name)) << "write " << failing;
    if (entered) break;
    ASSERT_EQ(cs_status, cs_code::write_failed);
    ASSERT_EQ(shape(), before) << "write " << failing;
  }
  EXPECT_GE(failing, 6);  // two leaves, two nodes, the root and the definition
}

TEST(Index, ARollbackUndoesARootSplit) {
  const indexed_database index(400, 3);
  play(index, "a b c");
  index.db->direct = false;
  ASSERT_TRUE(cs_begin(index.db) && index.enter("d", 4));
  EXPECT_EQ(cs_btcount(index.db, index.type), 4);
  ASSERT_TRUE(cs_rollback(index.db));
  // Entering a name after the rollback shows that the handle is back at the old root: c gets its
  // second record in the single leaf.
  ASSERT_TRUE(index.enter("c", 5));
  EXPECT_EQ(shape(), "[a b c*2]");
}

TEST(Index, FindAnswersInTheStatus) {
  const indexed_database index(400, 3);
  play(index, "a b c d");
  const auto answer = [&](const char* key, const char* condition) {
    EXPECT_EQ(cs_btfind(index.db, index.type->index_root, key, condition), 0U);
    return cs_status;
  };
  EXPECT_EQ(answer("c", "EQ"), cs_code::key_exists);
  EXPECT_EQ(answer("cc", "EQ"), cs_code::not_found);
  EXPECT_EQ(answer("d", "GE"), cs_code::not_found);
}

// Random runs against a model

using index_model = std::map<std::string, std::vector<dbkey>>;

void expect_same_listings(const indexed_database& index, const index_model& model) {
  std::vector<dbkey> all;
  std::vector<dbkey> firsts;
  for (const auto& [key, records] : model) {
    all.insert(all.end(), records.begin(), records.end());
    firsts.push_back(records.front());
  }
  EXPECT_EQ(keys_of(cs_findidx(index.db, "Name")), all);
  EXPECT_EQ(cs_btcount(index.db, index.type), std::ssize(firsts));
  EXPECT_EQ(cs_btfirst(index.db, index.type), firsts.empty() ? 0 : firsts.front());
  EXPECT_EQ(cs_btlast(index.db, index.type), firsts.empty() ? 0 : firsts.back());
  EXPECT_TRUE(cs_btcheck(index.db, index.type));
  // Windows of nine names start at every seventh, counted from 1, so neighbouring windows overlap
  // by two, and the last may be cut short by the end of the list.
  for (std::int32_t before = 0; before < std::ssize(firsts); before += 7) {
    const auto window = firsts.begin() + before;
    EXPECT_EQ(keys_of(cs_btrange(index.db, index.type, before + 1, 9)),
              std::vector(window, window + std::min<std::ptrdiff_t>(9, firsts.end() - window)));
  }
}

void expect_same_neighbours(const indexed_database& index, const index_model& model,
                            const std::string& key) {
  // The key itself need not be present. The reversed lower bound stands on the last name below the
  // key and equals rend() if there is none; the engine must answer 0 then.
  const auto next = model.upper_bound(key);
  const auto prior = std::reverse_iterator(model.lower_bound(key));
  EXPECT_EQ(cs_btnext(index.db, index.type, key), next == model.end() ? 0 : next->second.front());
  EXPECT_EQ(cs_btprior(index.db, index.type, key),
            prior == model.rend() ? 0 : prior->second.front());
}

struct model_setup {
  int page_size;
  int slots;
  std::size_t longest_key;
  // If true, an entry may be refused only under a name that the index already holds, whose list of
  // records can outgrow its leaf.
  bool all_have_a_place;
};

struct model_run {
  model_setup setup;
  indexed_database index{setup.page_size, setup.slots};
  index_model model;
  std::mt19937 random{20};
  dbkey last_record = 0;

  // Few letters, so that keys share prefixes; one of them sorts last only as an unsigned byte.
  std::string new_key() {
    // About one name in four may be as long as longest_key; the others have 1 to 6 bytes, so short
    // names come up repeatedly and build lists.
    std::string key(1 + random() % (random() % 4 == 0 ? setup.longest_key : 6), ' ');
    for (char& letter : key) letter = "AB\xE9z"[random() % 4];
    return key;
  }

  void enter(const std::string& key) {
    if (index.enter(key, ++last_record)) return model[key].push_back(last_record);
    EXPECT_EQ(cs_status, cs_code::index_error);
    EXPECT_TRUE(!setup.all_have_a_place || model.contains(key));
  }

  void remove_near(const std::string& key) {
    if (model.empty()) return;
    // Takes the first name not below the key, or the lowest if there is none, so the removal asks
    // for a record that the index holds.
    auto entry = model.lower_bound(key);
    if (entry == model.end()) entry = model.begin();
    std::vector<dbkey>& records = entry->second;
    const dbkey record = records[random() % records.size()];
    EXPECT_TRUE(index.remove(entry->first, record));
    std::erase(records, record);
    if (records.empty()) model.erase(entry);
  }
};

struct IndexModel : ::testing::TestWithParam<model_setup> {};

TEST_P(IndexModel, AgreesWhileItGrowsEmptiesAndGrowsAgain) {
  model_run run{GetParam()};
  // If no entry is refused, the rounds on average add 630 records, add 420, add none and remove
  // 560. The 490 left go in the first round at 0 percent, so the second meets an empty index
  // before names are entered again.
  for (const unsigned percent_entered : {95U, 80U, 50U, 10U, 0U, 0U, 90U}) {
    for (int step = 0; step < 700 && !HasFailure(); ++step) {
      const std::string key = run.new_key();
      run.random() % 100 < percent_entered ? run.enter(key) : run.remove_near(key);
      expect_same_neighbours(run.index, run.model, key);
    }
    // The comparison below thus runs on a new handle that has to find the index through the file.
    run.index.reopen();
    ASSERT_TRUE(is_sound_but_for_index_contents(run.index.name));
    expect_same_listings(run.index, run.model);
  }
}

// A name of up to (page size - 58) / 2 bytes always has a place among names no longer.
INSTANTIATE_TEST_SUITE_P(Pages, IndexModel,
                         ::testing::Values(model_setup{400, 3, 20, true},
                                           model_setup{400, 100, 171, true},
                                           model_setup{400, 7, 380, false},
                                           model_setup{4096, 100, 2019, true},
                                           model_setup{32767, 2000, 300, true}));

}  // namespace
}  // namespace qrx::testing
