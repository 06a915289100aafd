/*
 * Tests the calls that list, search, count and walk a name index, first on sound indexes and then
 * on pages with overwritten bytes. enter_words numbers the records it enters, so an expected list
 * of keys shows which words were found and in what order. DamagedIndex keeps the bytes of one
 * small index, writes them back before a patch and reopens the database, so damage from one case
 * does not reach the next. Outcomes are read from the returned value together with the global
 * cs_status.
 */
#include <array>
#include <functional>
#include <random>

#include "engine/cs_records.h"
#include "engine/cs_scans.h"
#include "index_fixture.h"
#include "support/kr_text.h"

namespace qrx::testing {
namespace {

using keys = std::vector<dbkey>;

// The records are 1, 2, 3 and so on.
void enter_words(const indexed_database& index, std::string_view words) {
  // Counting before use makes the first key 1, since 0 is what a scan returns for nothing found. A
  // failed ASSERT_TRUE leaves just this helper; the calling test runs on.
  dbkey record = 0;
  for (const std::string_view word : split_words(words)) ASSERT_TRUE(index.enter(word, ++record));
}

// An index that was never begun is no error: even the calls that fail here leave cs_status at ok.
TEST(Scans, FindNothingInATypeWithoutAnIndexPage) {
  const indexed_database index(400, 3);
  EXPECT_EQ(keys_of(cs_findidx(index.db, "Name")), keys{});
  EXPECT_EQ(keys_of(cs_findmatch(index.db, "Name", "*", letter_case::exact)), keys{});
  EXPECT_EQ(cs_btfirst(index.db, index.type), 0U);
  EXPECT_EQ(cs_btlast(index.db, index.type), 0U);
  EXPECT_EQ(cs_btnext(index.db, index.type, "a"), 0U);
  EXPECT_EQ(cs_btprior(index.db, index.type, "a"), 0U);
  EXPECT_EQ(cs_btcount(index.db, index.type), 0);
  EXPECT_FALSE(cs_btcheck(index.db, index.type));
  EXPECT_TRUE(cs_btrange(index.db, index.type, 1, 1).failed());
  EXPECT_EQ(cs_status, cs_code::ok);
}

// "Record" is the name of a stored record, so it gets the same code as a name that nothing bears.
TEST(Scans, ListingsNeedTheNameOfAType) {
  const indexed_database index(400, 3);
  ASSERT_NE(cs_store(index.db, index.type, "Record"), 0U);
  const std::pair<const char*, cs_code> cases[] = {{"", cs_code::bad_argument},
                                                   {"Unknown", cs_code::not_a_definition},
                                                   {"Record", cs_code::not_a_definition}};
  for (const auto& [type_name, code] : cases) {
    cs_status = cs_code::ok;
    EXPECT_TRUE(cs_findidx(index.db, type_name).failed());
    EXPECT_EQ(cs_status, code) << type_name;
  }
}

TEST(Scans, MatchPatterns) {
  const indexed_database index(400, 3);
  // The last name is one double-byte character, whose second byte is a backslash, and an A.
  enter_words(index, "A* AB AB ABC ABXC ABXD AC B abc \x95\\A");
  // By position the words have the keys 1 to 10, so "A?" gives A*, AB, AB and AC as 1, 2, 3 and 7.
  // In "A\\*" the backslash makes the star a plain character. In "\x95\\A" the same byte is the
  // second half of a character and must not act that way. "?bc" has no fixed prefix, so it finds
  // both ABC and abc, where "abc" misses the record in small letters.
  const struct {
    const char* pattern;
    letter_case letters;
    keys found;
  } cases[] = {
      {"AB", letter_case::exact, {2, 3}},       {"AB*C", letter_case::exact, {4, 5}},
      {"A?", letter_case::exact, {1, 2, 3, 7}}, {"*C", letter_case::exact, {4, 5, 7}},
      {"A\\*", letter_case::exact, {1}},        {"ab*", letter_case::exact, {9}},
      {"AA", letter_case::exact, {}},           {"\x95\\A", letter_case::exact, {10}},
      {"abc", letter_case::ignored, {4}},  // a prefix is looked for in capitals
      {"?bc", letter_case::ignored, {4, 9}},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(keys_of(cs_findmatch(index.db, "Name", test.pattern, test.letters)), test.found)
        << test.pattern;
  }
}

// Positions count distinct names: a, b, c, d and e are 1 to 5, and the second b (record 3) is
// passed over. So start 2 gives 2, 4, 5, 6, and start 5 gives e, record 6. A count of 0 means up
// to the end, and INT32_MAX must not overflow when added to the start. Starts 0 and 6 lie outside
// and fail without an error code.
TEST(Scans, WindowsEndWithTheIndex) {
  const indexed_database index(400, 3);
  enter_words(index, "a b b c d e");
  EXPECT_EQ(keys_of(cs_btrange(index.db, index.type, 2, 0)), (keys{2, 4, 5, 6}));
  EXPECT_EQ(keys_of(cs_btrange(index.db, index.type, 5, INT32_MAX)), keys{6});
  for (const std::int32_t start : {0, 6}) {
    EXPECT_TRUE(cs_btrange(index.db, index.type, start, 1).failed());
    EXPECT_EQ(cs_status, cs_code::ok);
  }
}

// A list holds up to 16382 keys. One entry more makes cs_findidx fail, while cs_btrange returns a
// shortened list of 16381. cs_findmatch still works, because the limit applies to the keys found
// and not to the entries passed: of the 16383 names, just "more" ends in e.
TEST(Scans, StopAtTheirLimits) {
  const indexed_database index(400, 100);
  for (dbkey record = 1; record <= 16382; ++record) {
    ASSERT_TRUE(index.enter(std::to_string(record), record));
  }
  EXPECT_EQ(cs_findidx(index.db, "Name").size(), 16382U);
  EXPECT_EQ(cs_btrange(index.db, index.type, 1, 20000).size(), 16382U);

  ASSERT_TRUE(index.enter("more", 20000));
  EXPECT_TRUE(cs_findidx(index.db, "Name").failed());
  EXPECT_EQ(cs_status, cs_code::out_of_memory);
  EXPECT_EQ(keys_of(cs_findmatch(index.db, "Name", "*e", letter_case::exact)), keys{20000});
  EXPECT_EQ(cs_btrange(index.db, index.type, 1, 16383).size(), 16381U);
  EXPECT_EQ(cs_btrange(index.db, index.type, 1, 0).size(), 16381U);
}

// The reader fetches its type while the index is a single page. The words entered through the
// other handle split that page and put a new root above it, so a root remembered by the reader
// would not lead to all 5 entries.
TEST(Scans, SeeARootThatAnotherHandleHasMoved) {
  const indexed_database index(400, 3);
  enter_words(index, "a");
  const cs_database reader = cs_open(index.name);
  const entity_type_handle type = cs_gettype(reader.get(), "Name");
  enter_words(index, "b c d e");
  EXPECT_EQ(cs_btcount(reader.get(), type), 5);
}

// The index [[a b] c [c d]], and where its pages lie in the file.
struct DamagedIndex : ::testing::Test {
  // An entry with a one-letter name takes 10 bytes: a 4-byte record or child key, 4 more bytes (in
  // a node, the child's count), the letter at +8 and its end at +9. So the second entry starts at
  // 34, and a leaf with two entries has its next-leaf link at 44. The slot at 394 holds the offset
  // of an entry within the page.
  static constexpr std::size_t entries = 24;
  static constexpr std::size_t entry_size = 10;
  static constexpr std::size_t first_slot = 394;

  indexed_database index{400, 3};
  std::string intact;
  raw::page root, left, right;

  // The pages are located once. Their offsets stay valid for later patches because damage() puts
  // back the same bytes.
  void SetUp() override {
    enter_words(index, "a b c d");
    intact = read_file(index.file);
    const raw::database raw = raw::read_database(index.name);
    root = *raw::page_of(raw, stored_root(raw));
    left = *raw::page_of(raw, raw.index_pages.at(root.base).entries[0].child);
    right = *raw::page_of(raw, raw.index_pages.at(root.base).tail.child);
  }

  // The handle must be closed before the file is replaced and opened after the patch, or a scan
  // could work on pages read earlier.
  void damage(const std::function<void()>& patch) {
    index.handle.reset();
    write_file(index.file, intact);
    patch();
    index.reopen();
  }
};

TEST_F(DamagedIndex, FailsAListingAndCountsAsAFault) {
  const std::size_t first_child = root.file_offset + entries;
  const std::size_t last_link = right.file_offset + entries + 2 * entry_size;
  // Without entries the link moves up to byte 24, and the part in use ends at 24 + 4 = 28. As the
  // link names the leaf itself, a walk that stops after a number of entries would go round for
  // ever.
  const auto make_an_empty_loop = [&] {
    patch_file<std::uint32_t>(right.file_offset + 12, 0);
    patch_file<std::uint16_t>(right.file_offset + 6, entries + 4);
    patch_file(right.file_offset + entries, right.base);
  };
  const struct {
    const char* what;
    std::function<void()> patch;
    // The empty slot is the one case that names another code.
    cs_code code = cs_code::inconsistent;
  } cases[] = {
      {"node is its own child", [&] { patch_file(first_child, root.base); }},
      {"child is a data page", [&] { patch_file(first_child, dbkey{0}); }},
      {"child is in no area", [&] { patch_file(first_child, dbkey{3000}); }},
      {"leaves form a ring", [&] { patch_file(last_link, left.base); }},
      {"empty leaf follows itself", make_an_empty_loop},
      {"leaf links to a node", [&] { patch_file(last_link, root.base); }},
      {"key without its end", [&] { patch_file(last_link - 1, 'x'); }},
      {"slot beyond the page", [&] { patch_file<short>(left.file_offset + first_slot, 30000); }},
      {"entry read as a list", [&] { patch_file<short>(right.file_offset + first_slot, -24); }},
      {"empty slot", [&] { patch_file<short>(left.file_offset + first_slot, 0); },
       cs_code::not_found},
      {"keys out of order", [&] { patch_file(left.file_offset + entries + entry_size + 8, 'A'); }},
      {"record of 0", [&] { patch_file(left.file_offset + entries, dbkey{0}); }},
      {"count of 0", [&] { patch_file<std::uint32_t>(root.file_offset + entries + 4, 0); }},
      {"listing ends early", [&] { patch_file(left.file_offset + entries + 2 * entry_size, 0); }},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    damage(test.patch);
    // The watch starts after the patch and the reopening, so it covers the listing alone.
    const cs_fault_watch watch;
    EXPECT_TRUE(cs_findidx(index.db, "Name").failed());
    EXPECT_EQ(cs_status, test.code);
    EXPECT_TRUE(saw_fault(watch));
  }
}

// A key beyond its parent's bounds is found by no search, and one that leads to its page fails.
TEST_F(DamagedIndex, HasAKeyOutsideItsParentsBounds) {
  // The left leaf now reads a, d, which is in order by itself. Just the bound c in the root shows
  // that d does not belong there.
  damage([&] { patch_file(left.file_offset + entries + entry_size + 8, 'd'); });
  EXPECT_EQ(cs_btnext(index.db, index.type, "a"), 0U);
  EXPECT_EQ(cs_status, cs_code::inconsistent);
}

// A next-leaf link of 0 in a leaf that is not the last one would end every walk there.
TEST_F(DamagedIndex, EndsAWalkOnlyAtTheLastLeaf) {
  // b is the last entry of the left leaf, so its successor c can be reached by the link alone.
  damage([&] { patch_file(left.file_offset + entries + 2 * entry_size, dbkey{0}); });
  EXPECT_EQ(cs_btnext(index.db, index.type, "b"), 0U);
  EXPECT_EQ(cs_status, cs_code::inconsistent);
}

TEST_F(DamagedIndex, ShowsAWrongCount) {
  // The left leaf holds 2 entries and the root now claims 3, so position 3 is looked for on the
  // left instead of as the first entry on the right.
  damage([&] { patch_file<std::uint32_t>(root.file_offset + entries + 4, 3); });
  EXPECT_FALSE(cs_btcheck(index.db, index.type));
  // The way down to the third entry meets a child that holds fewer than its parent counts.
  EXPECT_TRUE(cs_btrange(index.db, index.type, 3, 1).failed());
  EXPECT_EQ(cs_status, cs_code::inconsistent);
}

// The sanitizers judge most of this one.
TEST_F(DamagedIndex, SurvivesAnyChangedByte) {
  // The fixed seed gives the same sequence on each run, so a failing round can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 600; ++round) {
    const raw::page page = std::array{root, left, right}[random() % 3];
    // The remainder 0 to 63 gives the offsets 388 to 399, where the slots lie, and then 0 to 51,
    // with the header, the entries and the link. For example, 388 + 12 = 400 wraps to 0.
    const std::size_t offset = (388 + random() % 64) % 400;  // all that is in use
    const auto value = static_cast<std::uint8_t>(random() % (round % 2 == 0 ? 256 : 16));
    damage([&] { patch_file(page.file_offset + offset, value); });

    const dbkey_list all = cs_findidx(index.db, "Name");
    // cs_status is not reset between rounds, so this also demands that a successful listing clears
    // the code left by the round before.
    EXPECT_EQ(all.failed(), cs_status != cs_code::ok);
    cs_btlast(index.db, index.type);
    cs_btprior(index.db, index.type, "c");
    cs_btrange(index.db, index.type, 2, 0);
    cs_btcheck(index.db, index.type);
    // e, f and g go behind the last name, which makes the right leaf overflow and splits damaged
    // pages; a is a second record under a name already there.
    for (const char* key : {"e", "f", "g", "a"}) {
      const bool entered = index.enter(key, 9);
      EXPECT_EQ(entered, cs_status == cs_code::ok);
    }
    index.remove("b", 2);
  }
}

}  // namespace
}  // namespace qrx::testing
