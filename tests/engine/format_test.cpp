// Where the engine puts each byte. The numbers are worked out by hand from docs/file-format.md.
#include <array>

#include "engine/cs_trace.h"
#include "engine_fixture.h"

namespace qrx::testing {
namespace {

using namespace std::string_literals;
using ::testing::ElementsAre;
using ::testing::SizeIs;

using part_fields = std::array<int, 3>;

// Length, type and data field of each part.
std::vector<part_fields> part_headers(dbkey record) {
  // The file is read afresh on each call, so the result shows only what the engine has already
  // written out. The fields are signed because negative numbers mark a continuation, as in {-544,
  // -5, 532}.
  const std::string file = read_file("db.mdb");
  std::vector<part_fields> headers;
  for (const dbkey part : parts_of(record)) {
    const std::size_t at = part_position(part);
    headers.push_back({number_at<std::int16_t>(file, at), number_at<std::int16_t>(file, at + 2),
                       number_at<std::int16_t>(file, at + 4)});
  }
  return headers;
}

raw::page stored_page(dbkey key) {
  const raw::database stored = raw::read_database("db");
  return *raw::page_of(stored, key);
}

// Stores a record that leaves so many bytes free on the page of `key`, the only one with room.
void fill_page(const test_database& test, dbkey key, std::size_t left) {
  // Besides its data the filler costs 2 bytes for its slot, 12 for the part header and 7 for its
  // name with the closing zero. The page needs at least left + 21 free bytes, or the unsigned
  // subtraction wraps. With 3537 free and 2051 to leave, the data has 1465 bytes.
  const std::size_t data_size = stored_page(key).free_bytes - left - 2 - 12 - sizeof "filler";
  test.store(test.plain, "filler", std::string(data_size, 'f'));
  ASSERT_EQ(stored_page(key).free_bytes, left);
}

TEST(Format, BucketCountAndNameHash) {
  EXPECT_EQ(bucket_count_for(20000), 20003U);
  EXPECT_EQ(bucket_count_for(100), 101U);
  EXPECT_EQ(bucket_count_for(1), 1U);
  EXPECT_EQ(bucket_count_for(2), 41U);
  // The bytes of abc are read as the little-endian number 0x636261, or 6513249, and doubled. In
  // abcde the fifth byte starts a second number, 0x65, which adds its half and its double.
  EXPECT_EQ(name_hash("abc"), 13026498U);
  EXPECT_EQ(name_hash("abcde"), 2 * 0x64636261U + 0x65 / 2 + 0x65 * 2);
  EXPECT_EQ(name_hash(varied_text(300)), name_hash(varied_text(256)));
  EXPECT_NE(name_hash(varied_text(255)), name_hash(varied_text(256)));
}

TEST(Format, ANewDatabaseByteForByte) {
  const engine_scratch scratch;
  ASSERT_TRUE(cs_close(cs_create("db", 20000).release()));

  std::vector<std::uint8_t> expected(4096 + 80012 + 4096);
  store_le<std::uint32_t>(expected, 4, 99);
  store_le<std::uint32_t>(expected, 8, 200);
  store_le<std::uint32_t>(expected, 12, 80012);
  store_le<std::int16_t>(expected, 24, 20);
  store_le<std::int16_t>(expected, 26, 4096);
  store_le<std::int16_t>(expected, 28, 100);
  expected[286] = 0xDB;
  store_le<std::uint32_t>(expected, 4096, 1);
  const byte_span page = byte_span(expected).last(4096);
  page[4] = 0xDB;
  // The catalog's part has a 12-byte header and 100 keys of 4 bytes. Of the page's 4096 bytes, 24
  // for the header and 4 for the trailer leave 4068; the part and its 2-byte slot take 414 of
  // these, so 3654 stay free.
  store_le<std::int16_t>(page, 6, 24 + 412);
  store_le<std::int16_t>(page, 8, 4068 - 414);
  store_le<std::uint32_t>(page, 12, 1);
  store_le<std::int16_t>(page, 24, 412);
  store_le<std::int16_t>(page, 26, 3);
  store_le<std::int16_t>(page, 4090, 24);
  EXPECT_TRUE(read_file("db.mdb") == chars_of(expected));
}

TEST(Format, DefinitionsRecordsAndLinksByteForByte) {
  const test_database test({.planned_records = 20000});
  const dbkey abc = test.store(test.item, "abc", "xy");
  const dbkey other = test.store(test.item, "other");
  ASSERT_EQ(abc, 4U);
  ASSERT_TRUE(cs_relate(test.db, test.uses, abc, other));

  const std::string file = read_file("db.mdb");
  // The hash of abc, 13026498, modulo 20003 buckets is 4545, and the 4-byte entry of that bucket
  // holds page number 1.
  EXPECT_EQ(number_at<std::uint32_t>(file, 4096 + 4 * 4545), 1U);
  EXPECT_EQ(file.substr(part_position(0) + 12, 16), "\1\0\0\0\2\0\0\0\3\0\0\0\0\0\0\0"s);
  EXPECT_EQ(
      file.substr(part_position(1), 41),
      "\51\0\1\0\30\0\0\0\0\0\0\0Item\0\1\0\4\0\4\0\0\0\0\0\0\0\x23\x4E\0\0\144\0\0\0\0\0\0\0"s);
  EXPECT_EQ(file.substr(part_position(3), 28), "\34\0\2\0\13\0\0\0\0\0\0\0uses\0\6\0isUsedBy\0"s);
  // The length 50 is 12 + 4 + 2 and four link slots of 8 bytes. The link holds the relation's id,
  // 6, and the partner's key, 5; three vacant slots are zeros. The partner's link has the id
  // negated, -6, and the key 4.
  EXPECT_EQ(file.substr(part_position(abc), 50),
            "\62\0\4\0\2\0\0\0\0\0\0\0abc\0xy\6\0\0\0\5\0\0\0"s + std::string(24, '\0'));
  EXPECT_EQ(file.substr(part_position(other) + 18, 8), "\xFA\xFF\0\0\4\0\0\0"s);
}

TEST(Format, ADbkeyNamesItsSlotAndPage) {
  const test_database test;
  dbkey key = 0;
  // Slots 0 to 3 hold the catalog and three definitions, so record i gets key i + 4, and key 250
  // belongs to n246.
  for (int i = 0; key < 250; ++i) key = test.store(test.plain, "n" + std::to_string(i));
  ASSERT_EQ(key, 250U);

  // Global page 3, after the header page and the hash table of one bucket; slot 50 near its end.
  const std::string file = read_file("db.mdb");
  const std::size_t page = 3 * 4096 + 4;
  EXPECT_EQ(number_at<std::uint32_t>(file, page), 200U);
  EXPECT_EQ(number_at<std::uint32_t>(file, page + 12), 51U);
  const std::size_t part = page + number_at<std::uint16_t>(file, page + 4096 - 6 - 2 * 50);
  EXPECT_EQ(file.substr(part, 17), "\21\0\5\0\0\0\0\0\0\0\0\0n246\0"s);
}

TEST(Format, NewBucketsShareTheFillPageUntilItIsHalfFull) {
  // The record needs only 12 + 4 + 2 = 18 bytes, so lack of room is not what sends it elsewhere.
  // With 2051 bytes free it still goes to slot 5, behind the filler; with one byte less it begins
  // page 100.
  for (const std::size_t left : {2051U, 2050U}) {
    const test_database test({.planned_records = 20000});
    fill_page(test, 0, left);
    EXPECT_EQ(test.store(test.plain, "abc"), left == 2051 ? 5U : 100U);
  }
}

TEST(Format, AChainedPageNeverBecomesTheFillPage) {
  test_database test({.planned_records = 20000});
  EXPECT_EQ(test.store(test.plain, "a", varied_text(4000)), 100U);
  EXPECT_EQ(stored_page(100).back_link, 99U);
  ASSERT_TRUE(cs_deletepos(test.db, 100));
  // With header and name this takes 4114 bytes, more than the 4066 that an empty page can give.
  // The first part fills page 1 and the rest goes back to page 100, which then has ample room, yet
  // abc must begin page 200.
  ASSERT_EQ(test.store(test.plain, "a", varied_text(4100)), 4U);
  test.reopen();
  EXPECT_EQ(test.store(test.plain, "abc"), 200U);
  EXPECT_TRUE(is_sound_database("db"));
}

TEST(Format, ARecordIsSplitOnlyWhenItFitsNoPage) {
  const test_database test;
  const dbkey whole = test.store(test.plain, "a", varied_text(4066 - 14));
  EXPECT_THAT(part_headers(whole), ElementsAre(part_fields{4066, 5, 4052}));

  // Page 1 has 4068 - 414 - 43 - 44 - 30 bytes free.
  const dbkey split = test.store(test.plain, "b", varied_text(4067 - 14));
  // Of 3537 free bytes the slot takes 2, so the first part is 3535 long and holds 3521 bytes of
  // data. The other 532 need a second part of 12 + 532 = 544 bytes.
  EXPECT_THAT(part_headers(split),
              ElementsAre(part_fields{3535, 5, 3521}, part_fields{-544, -5, 532}));
  EXPECT_THAT(parts_of(split), ElementsAre(4, 200));
  EXPECT_EQ(stored_page(200).back_link, 99U);
  EXPECT_EQ(stored_page(200).trailer, 100U);
  EXPECT_EQ(stored_page(100).back_link, 200U);
}

TEST(Format, EachKindOfSplitIsMarked) {
  struct example {
    std::size_t name_size, data_size;
    std::int16_t link_slots;
    // A negative length marks each part after the first. Its type is negative if it starts with
    // data, and its data field is negative if it starts with the rest of the name. For {400, 400,
    // 0} the first part takes 358 of 401 name bytes, the second the other 43 and 315 of data, the
    // third the last 85.
    std::vector<part_fields> parts;
  };
  // Each starts on an empty page of 400 bytes, which takes a part of 370.
  for (const example& split : std::vector<example>{
           {9, 5, 50, {{363, 7, 5}, {-76, 7, 0}}},
           {9, 1000, 1, {{370, 7, 348}, {-370, -7, 358}, {-314, -7, 294}}},
           {357, 5, 0, {{370, 7, 0}, {-17, -7, 5}}},
           {358, 5, 1, {{370, 7, 0}, {-26, 7, -5}}},
           {400, 400, 0, {{370, 7, 0}, {-370, 7, -315}, {-97, -7, 85}}},
           {400, 3, 50, {{370, 7, 0}, {-370, 7, -3}, {-100, 7, 0}}},
       }) {
    const test_database test({.page_size = 400});
    const auto* type = cs_define(test.db, "Split", split.link_slots, name_index::none);
    const dbkey record =
        test.store(type, varied_text(split.name_size), varied_text(split.data_size));
    EXPECT_EQ(part_headers(record), split.parts) << split.name_size << " " << split.data_size;
  }
}

TEST(Format, TheCatalogIsSplitAndGrows) {
  for (const int page_size : {400, 4096}) {
    test_database test({.page_size = page_size});
    EXPECT_EQ(part_headers(0).front(), (part_fields{page_size == 400 ? 364 : 412, 3, 0}));
    for (int id = 7; id < 300; ++id) {
      ASSERT_EQ(cs_define(test.db, "T" + std::to_string(id), 0, name_index::none)->id, id);
    }
    test.reopen();
    std::vector<const cs_typedesc*> types;
    // Ids 4 to 299 make 296 definitions, but uses has a second entry for its inverse, isUsedBy, so
    // the list is one longer.
    EXPECT_THAT(cs_loadtypes(test.db, types), SizeIs(296));
    ASSERT_THAT(types, SizeIs(297));
    EXPECT_EQ(types[3]->name, "isUsedBy");
    EXPECT_EQ(types.back()->name, "T299");
    EXPECT_TRUE(is_sound_database("db"));
  }
}

TEST(Format, LinksGrowInPlaceAsFarAsThePageAllows) {
  const std::vector<std::pair<std::size_t, std::vector<part_fields>>> examples{
      {32, {{46 + 32, 4, 0}}},
      {20, {{46 + 16, 4, 0}}},
      {9, {{46 + 8, 4, 0}}},
      {8, {{46, 4, 0}, {-44, 4, 0}}}};
  for (const auto& [left, parts] : examples) {
    const test_database test;
    const dbkey record = test.store(test.item, "a");
    fill_page(test, record, left);
    // The record has 12 + 2 + 4 * 8 = 46 bytes. Each relation to itself takes a slot for both of
    // its ends, so two of them fill the four slots and the next relation needs a fifth.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(cs_relate(test.db, test.uses, record, record));
    ASSERT_TRUE(cs_relate(test.db, test.uses, record, test.store(test.item, "partner")));
    EXPECT_EQ(part_headers(record), parts) << left;
    EXPECT_TRUE(is_sound_database("db"));
  }
}

TEST(Format, ATypeWithoutLinkSlotsGrowsByAHundred) {
  const test_database test;
  const dbkey record = test.store(test.plain, "a");
  ASSERT_TRUE(cs_relate(test.db, test.uses, record, record));
  EXPECT_THAT(part_headers(record), ElementsAre(part_fields{14 + 800, 5, 0}));
}

TEST(Format, EmptiedPagesAreReusedFromTheAnchorBackwards) {
  const test_database test;
  const std::string data = varied_text(4000);
  for (const char* name : {"a", "b", "c", "d"}) test.store(test.plain, name, data);
  for (const dbkey record : {100U, 200U, 300U}) ASSERT_TRUE(cs_deletepos(test.db, record));
  EXPECT_EQ(raw::read_database("db").free_anchor, 100U);
  EXPECT_EQ(stored_page(0).trailer, 400U);
  EXPECT_TRUE(is_sound_database("db"));

  // Each page went in after the anchor, so the ring is 100, 300, 200.
  for (const dbkey page : {100U, 200U, 300U, 500U}) {
    // Going backwards round the ring gives 100, 200 and 300. Page 400 still holds d, so the fourth
    // store has to begin page 500.
    EXPECT_EQ(test.store(test.plain, std::to_string(page), data), page);
    EXPECT_TRUE(is_sound_database("db"));
  }
}

TEST(Format, ADeleteFreesPagesPartByPart) {
  const test_database test;
  const dbkey roomy = test.store(test.item, "r");  // its index takes page 100
  fill_page(test, roomy, 0);
  const std::string data = varied_text(4052);  // fills a page, so that the first link overflows
  const dbkey doomed = test.store(test.plain, "a", data);
  const dbkey partner = test.store(test.plain, "b", data);
  ASSERT_TRUE(cs_relate(test.db, test.uses, doomed, roomy));
  // With its slot the link part of doomed takes 814 bytes of page 400, and c takes 3016, so 238
  // stay free. The partner's link part of 812 bytes therefore goes to page 500, and c keeps page
  // 400 in use after the delete.
  ASSERT_EQ(test.store(test.plain, "c", varied_text(3000)), 401U);
  ASSERT_TRUE(cs_relate(test.db, test.uses, doomed, partner));
  ASSERT_THAT(parts_of(doomed), ElementsAre(200, 400));
  ASSERT_THAT(parts_of(partner), ElementsAre(300, 500));

  // The first part's page is freed before the second part's link empties the partner's.
  ASSERT_TRUE(cs_deletepos(test.db, doomed));
  EXPECT_TRUE(is_sound_database("db"));
  EXPECT_EQ(test.store(test.plain, "d", data), 200U);
  EXPECT_EQ(test.store(test.plain, "e", data), 500U);
}

TEST(Format, APageAfterPageOneWithoutABackLinkIsStillUsed) {
  const test_database test;
  const dbkey record = test.store(test.plain, "a", varied_text(4000));
  put_number<dbkey>(page_position(record) + 20, 0);
  EXPECT_EQ(cs_find(test.db, test.plain, "a"), record);
  EXPECT_TRUE(cs_deletepos(test.db, record));
  EXPECT_EQ(test.store(test.plain, "b", varied_text(4000)), record);
}

TEST(PageCache, EvictsTheLeastRecentAndWritesItFirst) {
  test_database test;
  const std::string data(4000, '.');
  const dbkey one = test.store(test.plain, "1", data);
  const dbkey two = test.store(test.plain, "2", data);
  const dbkey three = test.store(test.plain, "3", data);
  const scoped_variable buffers("BUFFERCOUNT", "2");
  test.reopen();
  const auto first_stored_byte = [](dbkey key) {
    return raw::read_database("db").records[key].data[0];
  };

  cs_modify(test.db, one, bytes_of("x"));
  cs_modify(test.db, two, bytes_of("y"));
  cs_iocntreset();
  // This read makes the page of two the least recently used, at no transfer since both pages are
  // in the buffers. Reading three then evicts two and writes its y, while the x of one stays in
  // memory until the close.
  EXPECT_EQ(test.data_of(one).value_or("?")[0], 'x');
  EXPECT_EQ(cs_io.pages_read + cs_io.pages_written, 0);
  test.data_of(three);
  EXPECT_EQ(first_stored_byte(one), '.');
  EXPECT_EQ(first_stored_byte(two), 'y');
  EXPECT_TRUE(cs_close(test.handle.release()));
  EXPECT_EQ(first_stored_byte(one), 'x');
}

}  // namespace
}  // namespace qrx::testing
