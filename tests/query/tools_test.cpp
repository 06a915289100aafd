// Source tokens, display types, key decoding, record sets, storage overlap and call chains.
#include <algorithm>
#include <utility>

#include "engine/cs_dictionary.h"
#include "query/call_chain.h"
#include "query/data_fields.h"
#include "query/display_types.h"
#include "query/grouping.h"
#include "query/key_decoding.h"
#include "query/predicates.h"
#include "query/source_tokens.h"
#include "query/storage_overlap.h"
#include "small_inventory.h"
#include "support/kr_format.h"
#include "testing/outline_text.h"

namespace qrx::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::FieldsAre;
using ::testing::Optional;

// The token at the column that the '^' stands before; in brackets when none is found.
std::string token_at_caret(source_token (*token_at)(std::string_view, std::int32_t),
                           std::string text) {
  // Once the caret is erased, its old position is the column of the character that followed it: in
  // "MO^VE" that is 2, the V. A caret at the end gives a column just past the text.
  const std::size_t column = text.find('^');
  const source_token token = token_at(text.erase(column, 1), static_cast<std::int32_t>(column));
  return token.found ? token.text : "[" + token.text + "]";
}

TEST(SourceTokens, FindTheCobolWordOrLiteral) {
  // A literal comes without its outer quotes, but doubled quotes inside stay doubled, and a column
  // on the closing quote still belongs to it. A blank, or an unclosed literal after another word,
  // gives asterisks; an unclosed literal at the start, or a column past the end, gives empty text.
  // In these cases nothing counts as found. A word longer than 1000 characters is cut to 1000.
  const std::pair<std::string, std::string> cases[] = {
      {"MO^VE 'ABC' TO X", "MOVE"},
      {"MOVE 'ABC' TO ^X", "X"},
      {"MOVE 'A^BC' TO X", "ABC"},
      {"MOVE 'ABC^' TO X", "ABC"},
      {"MOVE 'A^B''C' TO X", "AB''C"},
      {"MOVE ^\"IT'S ON\" TO X", "IT'S ON"},
      {"ADD 1 TO NET-P^AY(I).", "NET-PAY"},
      {"MOVE^ 'ABC' TO X", "[************************]"},
      {"MOVE 'OP^EN", "[************************]"},
      {"'OP^EN", "[]"},
      {"MOVE^", "[]"},
      {std::string(5000, 'A') + "^A", std::string(1000, 'A')},
  };
  for (const auto& [text, token] : cases) {
    EXPECT_EQ(token_at_caret(cobol_token_at, text), token) << text;
  }
  EXPECT_FALSE(cobol_token_at("MOVE", -1).found);
}

TEST(SourceTokens, FindTheJclWordOrLiteral) {
  // Parentheses hold a token together, so the comma in (NEW,CATLG) does not end it. A column on
  // the equals sign gives the operand after it. Unlike in COBOL, an unclosed literal runs to the
  // end of the text and a long word is not cut. The explicit length 9 keeps the zero byte in the
  // string; the token must stop before it.
  const std::pair<std::string, std::string> cases[] = {
      {"DSN=^A.B(MEM),DISP=SHR", "A.B(MEM)"},
      {"DSN=A.B(M^EM),DISP=SHR", "A.B(MEM)"},
      {"DSN=A.B(MEM^),DISP=SHR", "A.B(MEM)"},
      {"DSN=A.B(MEM),DI^SP=SHR", "DISP"},
      {"DISP=(N^EW,CATLG),UNIT=X", "(NEW,CATLG)"},
      {"//STEP EXEC PGM^=PAY", "PAY"},
      {"PARM='^IT''S A,B',COND=4", "IT''S A,B"},
      {"PARM='OP^EN END", "OPEN END"},
      {"DSN=A^", "[]"},
      {std::string("DSN=A^B\0C", 9), "AB"},
      {std::string(5000, 'A') + "^A", std::string(5001, 'A')},
  };
  for (const auto& [text, token] : cases) {
    EXPECT_EQ(token_at_caret(jcl_token_at, text), token) << text;
  }
}

using DisplayTypes = small_inventory;

TEST_F(DisplayTypes, PairEachNameWithATwinThatTheDatabaseKnows) {
  const display_type_list list = list_display_types();
  // With 22 names, 21 is the index of the last one and not their count.
  EXPECT_EQ(list.number, 21);
  ASSERT_EQ(list.display_names.size(), 22U);
  for (const std::string_view name : list.display_names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(strip_unqualified(twin_type_name(name)), name);
    // The exclamation mark sorts before letters and digits, so the new record must come first when
    // a page of one object is read from the start.
    const dbkey twin = record(find_type_descriptor(db, twin_type_name(name)), "!first");
    EXPECT_EQ(page_display_type_objects(db, name, 0, 1)->objects.first(), twin);
  }
  EXPECT_EQ(twin_type_name("Program"), "UnqualifiedProgram");
  EXPECT_EQ(twin_type_name("Paragraph"), "Paragraph");
  // The prefix is removed at the front only; the same word at the end stays.
  EXPECT_EQ(strip_unqualified("IsUnqualified"), "IsUnqualified");
  EXPECT_TRUE(is_data_type_name("UnqualifiedBMSMap") && is_jcl_type_name("UnqualifiedJCLJob"));
  EXPECT_FALSE(is_data_type_name("JCLJob") || is_jcl_type_name("DatasetAlias"));
}

TEST_F(DisplayTypes, ListPageAndSearchTheTwinsAndFlagPlaceholders) {
  const auto shown = [&](const std::optional<object_page>& page) -> std::string {
    if (!page) return "none";
    // A page becomes its count, its start and the total, then the keys, then one 1 or 0 for each
    // placeholder flag.
    std::string text = formatted("%d from %d of %d:", page->count, page->start, page->total);
    for (const std::string& key : keys(page->objects)) text += " " + key;
    for (const bool flag : page->placeholders) text += flag ? " 1" : " 0";
    return text;
  };
  EXPECT_FALSE(has_display_type_objects(db, "Program"));
  // A start beyond the total is pulled back to it: 3 becomes 0 here, while below a start of 3
  // among 3 objects stays 3 and gives an empty page.
  EXPECT_EQ(shown(page_display_type_objects(db, "Program", 3, 2)), "0 from 0 of 0:");

  program("TAX", "1");
  program("PAY", "2");
  missing(model.UnqualifiedProgram, "PRINT");
  missing(model.UnqualifiedBMSMapset, "SET");
  EXPECT_TRUE(has_display_type_objects(db, "Program"));
  // The full list carries no placeholder flags, in contrast to pages and searches.
  EXPECT_EQ(shown(list_display_type_objects(db, "Program")), "0 from 0 of 3: PAY PRINT TAX");
  // The page starts at the second key in sorted order. PRINT is flagged because it is marked as
  // missing, TAX is not.
  EXPECT_EQ(shown(page_display_type_objects(db, "Program", 1, 5)), "2 from 1 of 3: PRINT TAX 1 0");
  EXPECT_EQ(shown(page_display_type_objects(db, "Program", 3, 5)), "0 from 3 of 3:");
  // SET is marked as missing as well, but a mapset is not flagged for it.
  EXPECT_EQ(shown(page_display_type_objects(db, "BMSMapset", 0, 5)), "1 from 0 of 1: SET 0");
  EXPECT_EQ(shown(search_display_type_objects(db, "Program", "p*", letter_case::ignored)),
            "2 from 0 of 2: PAY PRINT 0 1");
  EXPECT_EQ(shown(search_display_type_objects(db, "Program", "p*", letter_case::exact)),
            "0 from 0 of 0:");
  // A negative start and a name that is not a display type give no page at all, which differs from
  // an empty one.
  EXPECT_EQ(shown(page_display_type_objects(db, "Program", -1, 5)), "none");
  EXPECT_EQ(shown(list_display_type_objects(db, "Paragraph")), "none");
}

using KeyDecoding = small_inventory;

TEST_F(KeyDecoding, LeadsFromAKeyToItsFileAndItsProgram) {
  const dbkey pay = program("PAY", "3");
  const dbkey book = file("BOOK.CPY", "7");
  link(record(model.FileType, "COPY"), model.identifies, book);
  const dbkey copied = construct("12 16 1 3 7", "");

  EXPECT_THAT(find_source_file_of_object(db, copied), Optional(FieldsAre("BOOK.CPY", book)));
  EXPECT_EQ(source_file_of_object(db, book), "BOOK.CPY");
  // For a bare key the program code goes first: code 3 leads to PAY.CBL although the file code is
  // 7. With program code 0, the file code decides.
  EXPECT_EQ(source_file_of_key(db, "TOTAL 0 3 7"), "PAY.CBL");
  EXPECT_EQ(source_file_of_key(db, "TOTAL 0 0 7"), "BOOK.CPY");
  EXPECT_EQ(source_file_type(db, "BOOK.CPY"), "COPY");
  EXPECT_EQ(record_file_code(db, copied), "7");
  EXPECT_EQ(program_of_object(db, copied), pay);
  EXPECT_EQ(program_key_of_object(db, copied), "PAY 3 3");
  EXPECT_EQ(construct_line_number(db, copied), 12);
  EXPECT_EQ(construct_column_number(db, copied), 16);

  // A lone word is no file code, even if it is a digit that a file has; the codes 9 belong to
  // nothing; and the last record cannot be read. All three give no value.
  for (const dbkey placeless : {record(model.Dataset, "7"), construct("1 8 1 9 9", ""), nowhere}) {
    EXPECT_FALSE(source_file_of_object(db, placeless) || program_key_of_object(db, placeless));
  }
  EXPECT_FALSE(source_file_of_key(db, "TOTAL 7") || source_file_type(db, "PAY.CBL"));
  EXPECT_EQ(construct_line_number(db, nowhere), 1);
  EXPECT_TRUE(has_second_word("TOTAL 0"));
  // A leading blank does not make the first word a second one.
  EXPECT_FALSE(has_second_word(" TOTAL"));
}

using ObjectArrays = small_inventory;

TEST_F(ObjectArrays, FiltersKeepTheOrderAndDropWhatCannotBeRead) {
  const dbkey_list all{record(model.DataField, "filler 0 2 1"), nowhere, record(model.Literal, "9"),
                       record(model.Paragraph, "FILLER 0 1"),
                       link(record(model.UnqualifiedDataField, "USED"), model.hasInstances,
                            record(model.DataField, "USED 0 3 1"))};
  // This statement modifies the last field, which makes it the one that counts as used.
  link(construct("1 8 1 3 1", ""), model.modifies, all[4]);
  const auto left = [&](auto filter, auto... arguments) {
    // Each filter works in place, so it gets a copy and the next call starts from the full list
    // again.
    dbkey_list records = all;
    filter(db, records, arguments...);
    return keys(records);
  };
  EXPECT_EQ(left(keep_records_of_type, model.DataField), (texts{"filler 0 2 1", "USED 0 3 1"}));
  EXPECT_EQ(left(drop_records_of_type, model.DataField), (texts{"9", "FILLER 0 1"}));
  EXPECT_EQ(left(drop_digit_keys), (texts{"filler 0 2 1", "FILLER 0 1", "USED 0 3 1"}));
  // The case of the name does not matter, but its type does: the paragraph named FILLER stays.
  EXPECT_EQ(left(drop_filler_fields), (texts{"9", "FILLER 0 1", "USED 0 3 1"}));
  // A member of a program has a code other than 0 in the place before the file code: 2 and 3 here.
  // The paragraph has 0 there and is dropped.
  EXPECT_EQ(left(keep_program_members), (texts{"filler 0 2 1", "USED 0 3 1"}));
  EXPECT_EQ(left(keep_program_codes, texts{"0", "2"}), (texts{"filler 0 2 1", "FILLER 0 1"}));
  EXPECT_EQ(left(keep_instances), texts{"USED 0 3 1"});
  EXPECT_EQ(left(keep_used_fields), texts{"USED 0 3 1"});
}

TEST_F(ObjectArrays, AreMadeFromLinksAndNamesAndPassAFailureOn) {
  program("PAY", "1");
  EXPECT_EQ(keys(object_and_instances(db, record(model.UnqualifiedProgram, "PAY"))),
            (texts{"PAY", "PAY 1 1"}));
  // An unreadable record makes the list fail; a joined list fails if a part of it did. Two empty
  // lists join to an empty list that has not failed.
  EXPECT_TRUE(object_and_unresolved(db, nowhere).failed());
  EXPECT_TRUE(concat_object_arrays(dbkey_list::failure(), {1}).failed());
  EXPECT_FALSE(concat_object_arrays({}, {}).failed());

  record(model.DatasetAlias, "BOTH");
  const dbkey dataset = record(model.Dataset, "BOTH");
  const dbkey alias = record(model.DatasetAlias, "&ALIAS");
  const kr_tree names = kr_tinit();
  for (const char* name : {"NEITHER", "BOTH", "&ALIAS"}) kr_tstore(names.get(), name);
  // BOTH exists as a dataset and as an alias, and the dataset wins. NEITHER matches nothing and is
  // skipped without an error.
  EXPECT_THAT(find_datasets_by_names(db, names.get()), ElementsAre(alias, dataset));

  dbkey_chain chain;
  // Zero and a record already in the chain are ignored, so 7, 0, 3, 7 leaves 7, 3.
  for (const dbkey entry : {7U, 0U, 3U, 7U}) add_to_chain(chain, entry);
  EXPECT_THAT(chain_to_array(chain), ElementsAre(7, 3));
}

TEST_F(ObjectArrays, PredicatesKnowCopybooksAndDb2Members) {
  // A copybook has one dot and exactly CPY after it, in either case. A second dot rules the name
  // out.
  const std::pair<const char*, bool> files[] = {
      {"PAYCOPY.cpy", true}, {"CPY", false}, {"A.B.CPY", false}, {"A.CPYX", false}};
  for (const auto& [name, is_copybook] : files) {
    EXPECT_EQ(is_copybook_object(db, record(model.SourceFile, name)), is_copybook) << name;
  }
  // program gives the program record; this step goes up to DDL.CBL, the file that contains it.
  const dbkey member = first_related(db, program("DDL", "1"), model.isContainedIn);
  EXPECT_FALSE(contains_db2_object(db, member));
  link(member, model.contains, record(model.DB2Index, "IX 0 1"));
  EXPECT_TRUE(contains_db2_object(db, member));
  EXPECT_FALSE(has_unresolved_object(db, dbkey_list{member, nowhere}));
  EXPECT_TRUE(has_unresolved_object(db, dbkey_list{member, record(model.UnresolvedObject, "U")}));
}

// 01 DATE: 05 YEAR (10 CENTURY, 10 DECADE), 05 MONTH.  01 TEXT REDEFINES DATE: 05 HEAD, 05 TAIL.
class DataFields : public small_inventory {
 protected:
  DataFields() { link(text, model.redefines, date); }

  dbkey field(std::string_view key, std::uint16_t offset, std::uint16_t length, dbkey group = 0) {
    // The offset and length are stored only with a new key. If the key is already there, record
    // gives back the old field unchanged.
    const dbkey stored = record(model.DataField, key, encode_data_field({offset, length}));
    return group != 0 ? link(group, model.hasMember, stored) : stored;
  }

  // The fields are made in the order of their declarations, and each needs its group to exist
  // already. Moving year above date would pass on a group that has no value yet.
  dbkey date = field("DATE", 0, 6);
  dbkey year = field("YEAR", 0, 4, date);
  dbkey century = field("CENTURY", 0, 2, year);
  dbkey decade = field("DECADE", 2, 2, year);
  dbkey month = field("MONTH", 4, 2, date);
  dbkey text = field("TEXT", 0, 6);
  dbkey head = field("HEAD", 0, 3, text);
  dbkey tail = field("TAIL", 3, 3, text);
};

TEST_F(DataFields, OverlapTheirGroupsMembersAndRedefinitions) {
  // A file description also has the field as a member, but the climb to the top must stop at the
  // last data field.
  link(record(model.FileDescription, "NO FIELD"), model.hasMember, date);
  EXPECT_EQ(top_data_field(db, century), date);
  // MONTH covers bytes 4 and 5. YEAR ends before byte 4, so touching it is no overlap, while TAIL
  // covers 3 to 5 and comes in through the redefinition.
  EXPECT_EQ(keys(overlapping_data_fields(db, month)), (texts{"DATE", "TEXT", "TAIL"}));
  EXPECT_EQ(keys(overlapping_data_fields(db, head)),
            (texts{"TEXT", "DATE", "YEAR", "CENTURY", "DECADE"}));
  EXPECT_TRUE(overlapping_data_fields(db, nowhere).failed());

  dbkey_list others{century, nowhere, decade, month, tail};
  // The field itself and the unreadable record are dropped along with the overlapping ones.
  EXPECT_TRUE(drop_overlapping_fields(db, month, others));
  EXPECT_EQ(keys(others), (texts{"CENTURY", "DECADE"}));

  dbkey_chain chain;
  for (const dbkey entry : {month, century, tail, nowhere, decade}) add_to_chain(chain, entry);
  keep_overlapping_cells(db, month, chain);
  EXPECT_THAT(chain.records, ElementsAre(tail, nowhere, decade));

  std::vector<dbkey> expected{date, year, century, month, text, head, tail};
  // The result is ordered by the keys as decimal text, not as numbers, so 10 would come before 9.
  // DECADE is absent: its bytes 2 and 3 lie between those of CENTURY and MONTH.
  std::ranges::sort(expected, {}, [](dbkey key) { return std::to_string(key); });
  EXPECT_THAT(expand_overlapping_fields(db, {month, century}),
              ::testing::ElementsAreArray(expected));
}

TEST_F(DataFields, HaveRangesThatDoNotWrap) {
  // A field of length 0 overlaps nothing, not even the group that holds it.
  EXPECT_EQ(keys(overlapping_data_fields(db, field("EMPTY", 0, 0, date))), texts{});
  // The table ends at 70000. In 16 bits that would wrap to 4464, and the row at 65000 would seem
  // to lie outside it.
  const dbkey table = field("TABLE", 60000, 10000);
  EXPECT_EQ(keys(overlapping_data_fields(db, field("ROW", 65000, 10, table))), texts{"TABLE"});
}

TEST_F(DataFields, ThatAreMembersOfEachOtherEndTheWalk) {
  // This closes a ring: DATE, YEAR, CENTURY and DATE again. From MONTH the climb passes DATE,
  // CENTURY and YEAR and stops there, because the next group was already visited.
  link(century, model.hasMember, date);
  EXPECT_EQ(top_data_field(db, month), year);
  EXPECT_THAT(keys(overlapping_data_fields(db, month)), ::testing::Contains("DATE"));

  // Each level doubles the number of ways down.
  dbkey level = tail;
  for (int depth = 0; depth < 60; ++depth) {
    // field already links the new member to its group, and link adds the same pair again. After 60
    // levels there are 2^60 ways down, so the walk ends in time only if it enters each field once;
    // the 60 records leave out TAIL itself.
    level = link(level, model.hasMember, field(std::to_string(depth), 0, 1, level));
  }
  dbkey_chain family;
  collect_field_family(db, tail, family, redefinitions::left_out);
  EXPECT_EQ(family.records.size(), 60U);
}

TEST_F(DataFields, ShowTheirStructureInBothDirections) {
  link(year, model.has88Level, record(model.ConditionalValue, "LEAP"));
  result_tree tree;
  // One level is shown each way: the members and the group, but not MONTH, the group's other
  // member.
  EXPECT_TRUE(data_field_structure(db, tree, year));
  EXPECT_EQ(outline_text(db, tree), R"(
   DataField YEAR
      has88Level
         ConditionalValue LEAP
      hasMember
         DataField CENTURY
         DataField DECADE
      isMemberOf
         DataField DATE
)");
}

TEST_F(DataFields, AreFoundByNameInAProgramOrWhereACopybookIsIncluded) {
  const dbkey book = file("BOOK.CPY", "9");
  link(program("PAY", "1"), model.includes, book);
  link(program("TAX", "2"), model.includes, book);
  program("OTHER", "3");
  for (const char* key : {"SUM 0 0 9", "SUM 0 1 9", "SUM 0 3 3", "SUM 0 2 9"}) {
    link(record(model.UnqualifiedDataField, "SUM"), model.hasInstances, field(key, 0, 1));
  }
  EXPECT_EQ(keys(data_name_instances(db, "SUM 0 3 3")), texts{"SUM 0 3 3"});
  // Program code 0 means the field as it stands in the copybook. It is replaced by its instances
  // in the programs that include the file: 1 and 2, but not 3.
  EXPECT_EQ(keys(data_name_instances(db, "SUM 0 0 9")), (texts{"SUM 0 1 9", "SUM 0 2 9"}));
  for (const char* key : {"SUM", "SUM 0 0 8", "UNKNOWN 0 1 1"}) {
    EXPECT_TRUE(data_name_instances(db, key).failed()) << key;
  }
}

class CallChain : public small_inventory {
 protected:
  // Program n is made when it is first named.
  dbkey numbered(std::size_t number) {
    while (programs.size() <= number) {
      // Program n is called Pn and gets the code n + 1, as code 0 would stand for no program. The
      // lower numbers are made first, which keeps index and number equal.
      programs.push_back(
          program(formatted("P%d", programs.size()), formatted("%d", programs.size() + 1)));
    }
    return programs[number];
  }
  void calls(std::size_t caller, std::size_t called) {
    // The call starts at the calling program itself but ends at the twin of the called one.
    link(numbered(caller), model.calls, unqualified_of_object(db, numbered(called)));
  }
  std::size_t path_length(std::size_t target, std::size_t start) {
    return find_call_path(db, numbered(target), numbered(start)).size();
  }

  std::vector<dbkey> programs;
};

TEST_F(CallChain, NestsTheCallsFromTheTargetDownOrShowsTheStartAlone) {
  // P3 and P4 call each other, so the search upward from P3 meets a ring that it must leave. P0
  // calls nothing that leads to P3, so P3 stands alone below it.
  for (const auto& [caller, called] : {std::pair{4U, 3U}, {3U, 4U}, {2U, 3U}, {1U, 2U}}) {
    calls(caller, called);
  }
  result_tree tree;
  for (const std::size_t target : {0U, 1U}) {
    result_tree& below = record_node(db, tree, numbered(target))->children;
    // The node given back is that of the start, so the added group must appear below P3 in both
    // outlines.
    get_child_node(*build_call_chain(db, numbered(target), numbered(3), below), "more");
  }
  EXPECT_EQ(outline_text(db, tree), R"(
   Program P0
      calls
         Program P3
          + more
   Program P1
      calls
         Program P2
            calls
               Program P3
                + more
)");
}

TEST_F(CallChain, GoesThroughAtMost98CallersAndTakesNoWayTwice) {
  // Each program is called twice by the next, so there are 2^n ways up from the first.
  for (std::size_t called = 0; called < 100; ++called) {
    calls(called + 1, called);
    calls(called + 1, called);
  }
  // The length counts the calls. From P0 to P99 there are 99 of them with 98 programs between;
  // P100 would need 99 between and gives an empty path.
  EXPECT_EQ(path_length(99, 0), 99U);
  EXPECT_EQ(path_length(100, 0), 0U);

  // The long way has already failed at program 90, but only for its depth.
  calls(90, 0);
  // The short way is one call from P90 to P0 and ten more up to P100, which makes 11.
  EXPECT_EQ(path_length(100, 0), 11U);
}

}  // namespace
}  // namespace qrx::testing
