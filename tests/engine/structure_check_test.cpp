/*
 * Tests the checker that other tests rely on: list_database must show the contents in a form free
 * of storage order, and is_sound_database must name planted damage. The first test builds a sound
 * database and compares its listing. The second records where the parts of a database lie, then
 * writes back the intact file and changes one byte for each expected verdict.
 */
#include "testing/structure_check.h"

#include "engine/cs_links.h"
#include "engine/cs_records.h"
#include "index_fixture.h"

namespace qrx::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// B is stored before A, yet the listing is sorted by its text. The 500 bytes of B exceed a page of
// 400 and must come out joined. The link made with the inverse from A to C is listed in its
// forward direction, as C calls A.
TEST(StructureCheck, ListsRecordsAndLinksWithoutDbkeys) {
  const indexed_database index(400, 3);
  const auto calls = cs_definerel(index.db, "calls", "isCalledBy");
  const std::string long_data(500, 'x');
  const dbkey second = cs_store(index.db, index.type, "B", bytes_of(long_data));
  const dbkey first = cs_store(index.db, index.type, "A", bytes_of("one\n"));
  ASSERT_TRUE(cs_addarea(index.db, "more.mdb", 10));
  const dbkey third = cs_store(index.db, index.type, "C");
  ASSERT_TRUE(cs_relate(index.db, calls, first, second));
  ASSERT_TRUE(cs_relate(index.db, calls->inverse, first, third));

  EXPECT_TRUE(is_sound_database(index.name));
  EXPECT_THAT(list_database(index.name),
              ElementsAre("Name A -calls-> Name B", "Name A = one\\x0A", "Name B = " + long_data,
                          "Name C", "Name C -calls-> Name A"));
}

TEST(StructureCheck, CatchesPlantedDamage) {
  indexed_database index(400, 3, 40);
  const auto calls = cs_definerel(index.db, "calls", "isCalledBy");
  // Records of this type stay out of the index, so the index holds just a to d, on a root with
  // leaves below it.
  const auto plain = cs_define(index.db, "Plain", 1, name_index::none);
  for (const char* name : {"a", "b", "c", "d"}) cs_store(index.db, index.type, name);
  const dbkey linked = cs_store(index.db, plain, "x");
  const dbkey split = cs_store(index.db, plain, "y", bytes_of(std::string(900, 'y')));
  ASSERT_TRUE(cs_relate(index.db, calls, linked, split));
  // Storing and deleting a long record leaves free space behind for the case that breaks the ring
  // at free_anchor.
  ASSERT_TRUE(
      cs_deletepos(index.db, cs_store(index.db, plain, "z", bytes_of(std::string(1200, 'z')))));
  index.handle.reset();
  ASSERT_TRUE(is_sound_database(index.name));

  const std::string intact = read_file(index.file);
  const raw::database raw = raw::read_database(index.name);
  const auto page = [&](dbkey key) { return raw::page_of(raw, key)->file_offset; };
  // Gives the place in the file of a record's first part: its page's offset plus the record's
  // offset within that page.
  const auto part = [&](dbkey key) { return page(key) + raw.records.at(key).offset; };
  const dbkey continuation = raw.records.at(split).parts[1];
  const std::size_t root = page(stored_root(raw));
  const std::size_t leaf = page(raw.index_pages.at(stored_root(raw)).entries[0].child);

  // One byte each, with what the check must say.
  const struct {
    std::size_t offset;
    int value;
    const char* verdict;
  } cases[] = {
      {286, 0, "header is bad"},
      {page(linked) + 4, 0, "bad header"},
      {page(linked) + 9, 9, "don't add up"},
      {part(linked), 14, "not packed"},
      {part(linked) + 2, 9, "undefined type"},
      {part(linked) + 12, 'w', "not in its name's bucket"},
      {part(linked) + 14, 0, "lacks a half"},
      {part(linked) + 14, 4, "undefined code"},
      {part(split) + 11, 1, "is missing"},
      {page(continuation) + 23, 1, "doesn't link back"},
      {page(raw.free_anchor) + 19, 1, "ring is broken"},
      {part(0) + 15, 1, "catalog entry"},
      {root + 28, 3, "wrong count"},
      {root + 32, 'b', "out of order"},
      {leaf + 27, 1, "disagree on a"},
      {leaf + 47, 1, "links to"},
      {leaf + 394, 25, "bad entry"},
  };
  // The intact file is restored first, so verdicts don't mix. A check that missed the damage would
  // return an empty message, which contains no verdict, and fail here. In the last case, slot 25
  // points into an entry, as entries start at 24 and 34.
  for (const auto& test : cases) {
    write_file(index.file, intact);
    patch_file(test.offset, static_cast<std::uint8_t>(test.value));
    EXPECT_THAT(is_sound_database(index.name).message(), HasSubstr(test.verdict));
  }
  write_file(index.file, intact.substr(0, intact.size() - 1));
  EXPECT_THAT(is_sound_database(index.name).message(), HasSubstr("no whole number of pages"));
}

}  // namespace
}  // namespace qrx::testing
