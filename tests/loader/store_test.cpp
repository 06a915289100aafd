/*
 * Tests how the loader writes source files, constructs and other components, using a real scratch
 * repository. The Loading fixture opens it and captures the log, and after each of its tests
 * requires an empty log and a sound database. A test that provokes messages must therefore read
 * them, since reading empties the log. ConstructStore adds the state of a load under way: the
 * store, the list of expansions and the end of the construct chain, which is passed from one
 * store_construct call to the next.
 */
#include <gmock/gmock.h>

#include "engine/cs_links.h"
#include "engine/cs_writers.h"
#include "loader/checked_keys.h"
#include "loader/checked_operations.h"
#include "loader/construct_chain.h"
#include "loader/construct_store.h"
#include "loader/load_session.h"
#include "loader/loader_helpers.h"
#include "loader/placeholders.h"
#include "repository/component_data.h"
#include "repository/component_model.h"
#include "repository/components.h"
#include "repository/navigation.h"
#include "testing/captured_log.h"
#include "testing/scratch_repository.h"

namespace qrx {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const auto& model = component_schema;

class Loading : public ::testing::Test {
 protected:
  void TearDown() override {
    // An unexpected message fails the test here, even if the test itself never looked at the log.
    EXPECT_EQ(log.text(), "");
    EXPECT_TRUE(repository.is_sound());
  }

  // Gives "none" for a record that cannot be read, such as the 0 returned when nothing was stored.
  std::string key_of(dbkey record) { return read_record_key(db, record).value_or("none"); }

  std::vector<std::string> partners(dbkey record, relation_type_handle relation) {
    std::vector<std::string> keys;
    for (const dbkey partner : related(db, record, relation)) keys.push_back(key_of(partner));
    return keys;
  }

  testing::scratch_repository repository;
  testing::captured_log log;
  // This is the handle as it was at construction, and it needs the repository member declared
  // before it. After closing the repository or taking its contents, a test asks repository.db()
  // for the handle again.
  cs_handle* db = repository.db();
};

using LoadSession = Loading;
using CheckedOperations = Loading;
using LoaderHelpers = Loading;

TEST_F(LoadSession, HoldsTheMarkForAsLongAsItLives) {
  // The load session opens the repository itself, so the fixture must let go of it first.
  repository.close();
  {
    const load_session session = open_load_session("TDX");
    ASSERT_TRUE(session);
    EXPECT_TRUE(cs_isinuse(session->components.get()));
  }
  EXPECT_FALSE(cs_isinuse(repository.db()));
}

TEST_F(LoadSession, IsRefusedByAStaleMarkUnlessItOnlyLocks) {
  // Sets the mark by hand and closes, as if a writer had ended without clearing it.
  cs_setinuse(db, true);
  repository.close();
  // This session is a temporary that ends with the statement, so it cannot be what blocks the
  // attempts below. The mark must outlast it, because a session that only locks does not own the
  // mark.
  EXPECT_TRUE(open_load_session("TDX", writer_claim::lock_only));
  EXPECT_FALSE(open_load_session("NONE"));
  EXPECT_FALSE(open_load_session("TDX"));
  EXPECT_THAT(log.numbers(), ElementsAre(656, 214));
  EXPECT_TRUE(cs_isinuse(repository.db()));
}

// A file under way, with its lines 1 to 9 stored.
struct open_file {
  dbkey record = 0;
  std::int16_t code = 0;
  owned_order_list lines = kr_order_new();
  owned_order_list positions = kr_order_new();
};

class ConstructStore : public Loading {
 protected:
  // The store holds the code of the file started last, so the code is copied here before another
  // start replaces it.
  open_file start(std::string_view name) {
    open_file file{.record = store_source_file(store, name, "COBOL").record,
                   .code = store.file_code};
    for (int line = 1; line <= 9; ++line) store_line_number(store, line, 0, file.lines.get());
    return file;
  }

  // The descriptor points into the lists of the file and does not own them, so the file must
  // outlive it. It also takes the chain end as it is now; a descriptor built before a later store
  // carries the older end.
  construct_descriptor at(const open_file& file, int line, int column = 8) {
    return {.type_name = "MOVE",
            .text = "MOVE A TO B",
            .positions = file.positions.get(),
            .lines = file.lines.get(),
            .previous_record = file.record,
            .block_record = end,
            .file_code = file.code,
            .line = line,
            .column = column};
  }

  // A statement of program 7, whose text comes from its own file or from a copybook.
  void add(const open_file& file, int line, construct_kind kind, std::uint8_t expansion = 0) {
    construct_descriptor construct = at(file, line);
    construct.program_code = 7;
    if (expansion > 0) {
      construct.included_file_code = file.code;
      construct.sequence = expansion;
      construct.expansions = expansions.get();
    }
    // A queued construct returns the block record it was given, so the end moves only when
    // something is chained.
    end = store_construct(store, construct, kind);
  }

  std::vector<std::string> chain_from(dbkey record) {
    std::vector<std::string> keys;
    // Follows hasNext until a record has no successor. The starting record is left out of the
    // result, and a second successor is reported as a fork.
    for (dbkey_list next; !(next = related(db, record, model.hasNext)).empty();) {
      EXPECT_EQ(next.size(), 1U) << "the chain forks at " << key_of(record);
      record = next.first();
      keys.push_back(key_of(record));
    }
    return keys;
  }

  construct_store store{.db = db};
  owned_order_list expansions = kr_order_new();
  dbkey end = 0;
};

TEST_F(ConstructStore, RefusesALoadedFileAndTakesOverAPlaceholder) {
  // Looking up a program whose source is not stored creates a record marked as missing, and
  // loading "B" must then fill that same record.
  const dbkey placeholder = find_program_source(db, "B");
  const dbkey first = store_source_file(store, "A", "COBOL").record;
  EXPECT_EQ(store_source_file(store, "A", "COBOL").record, 0U);
  EXPECT_THAT(log.numbers(), ElementsAre(62));

  const stored_source_file second = store_source_file(store, "B", "COBOL", reload::allowed);
  EXPECT_EQ(second.record, placeholder);
  // Taking over a placeholder does not count as a reload, since no file had been loaded into it.
  EXPECT_FALSE(second.reloaded || is_missing_component(db, placeholder));
  // The refused second load of "A" used up no code, so "B" gets 2.
  EXPECT_THAT(partners(placeholder, model.isGranted), ElementsAre("2"));
  EXPECT_THAT(partners(cs_find(db, model.FileType, "COBOL"), model.identifies),
              ElementsAre("A", "B"));

  const stored_source_file again = store_source_file(store, "A", "COBOL", reload::allowed);
  EXPECT_TRUE(again.reloaded && again.record == first);
  // A reload goes back to the code that the file already had.
  EXPECT_EQ(store.file_code, 1);
}

TEST_F(ConstructStore, StoresNothingOnceTheFileCodesAreUsedUp) {
  // With 32766 as the last code given, one more file fits: it gets 32767, the largest value of a
  // 16-bit signed code. The file after it must be refused before anything is written.
  cs_modify(db, cs_find(db, model.LastCode, "SourceFile"), encode_counter(32766));
  ASSERT_NE(store_source_file(store, "LAST", "COBOL").record, 0U);
  EXPECT_EQ(store.file_code, 32767);
  const auto before = repository.contents();
  store.db = repository.db();
  EXPECT_EQ(store_source_file(store, "MORE", "COBOL").record, 0U);
  EXPECT_THAT(log.numbers(), ElementsAre(669));
  EXPECT_EQ(repository.contents(), before);
}

TEST_F(ConstructStore, KeepsTheLevelAndTheStartOfALongText) {
  const open_file file = start("A");
  const std::string text(1500, 'x');
  construct_descriptor construct = at(file, 2);
  construct.type_name = "Unknown";
  construct.text = text;
  // The level is taken from the store, not from the descriptor.
  store.level = 3;
  const dbkey record = store_construct(store, construct, construct_kind::chained);
  const construct_data data = read_construct(db, record).value_or(construct_data{});
  EXPECT_EQ(data.text, text.substr(0, 999));
  EXPECT_EQ(data.level, 3);
  EXPECT_EQ(data.start_offset, 0);
  EXPECT_THAT(partners(cs_find(db, model.SystemInfo, "UNKNOWN"), model.are),
              ElementsAre("Unknown 1"));
}

TEST_F(ConstructStore, ChainsQueuedConstructsInSourceOrder) {
  const open_file file = start("A");
  for (const int line : {6, 2, 1, 2}) add(file, line, construct_kind::queued);
  EXPECT_EQ(end, 0U);
  add(file, 3, construct_kind::chained);
  add(file, 5, construct_kind::queued);
  EXPECT_EQ(key_of(chain_pending_links(db, file.positions.get(), end)), "6 8 1 7 1");
  EXPECT_THAT(chain_from(file.record),
              ElementsAre("1 8 1 7 1", "2 8 1 7 1", "3 8 1 7 1", "5 8 1 7 1", "6 8 1 7 1"));
  EXPECT_THAT(partners(cs_find(db, model.LineNo, "2 1"), model.appearsAs),
              ElementsAre("2 8 1 7 1"));
}

TEST_F(ConstructStore, HangsTheChainFromARecordThatComesLate) {
  const open_file file = start("A");
  construct_descriptor early = at(file, 1);
  early.previous_record = 0;
  end = cs_store(db, model.Tag, "any block record");
  early.block_record = end;
  EXPECT_EQ(store_construct(store, early, construct_kind::chained), end);
  add(file, 2, construct_kind::chained);
  EXPECT_THAT(chain_from(file.record), ElementsAre("1 8 1 0 1", "2 8 1 7 1"));
}

TEST_F(ConstructStore, LeavesTheChainAsItIsForAConstructItRefuses) {
  const open_file file = start("A");
  end = store_construct(store, at(file, 3), construct_kind::chained);
  construct_descriptor without_text = at(file, 4);
  without_text.text = "";
  construct_descriptor without_file = at(file, 4);
  without_file.file_code = 0;
  for (const auto& construct :
       {without_text, at(file, 3), at(file, 10), at(file, 0), at(file, 4, 0), without_file}) {
    EXPECT_EQ(store_construct(store, construct, construct_kind::chained), end);
  }
  EXPECT_THAT(log.numbers(), ElementsAre(154, 155, 158, 159, 160));

  // Once the highest severity so far is fatal, the result is 0 instead of the chain end, and
  // nothing more is chained.
  kr_max_severity = severity::fatal;
  EXPECT_EQ(store_construct(store, at(file, 5), construct_kind::chained), 0U);
  EXPECT_THAT(chain_from(file.record), ElementsAre("3 8 1 0 1"));
}

TEST_F(ConstructStore, ChainsACopybookOnceAndItsInstancesInTheProgram) {
  const open_file program = start("P");
  const open_file outer = start("OUTER");
  const open_file inner = start("INNER");
  add(program, 1, construct_kind::chained);
  // The first expansion of a copybook stores its constructs twice: under program 0 in the
  // copybook's own chain, and under program 7 in the chain of the including program.
  add(outer, 1, construct_kind::chained, 1);
  add(inner, 2, construct_kind::chained, 1);
  add(outer, 3, construct_kind::chained, 1);
  add(program, 2, construct_kind::chained);
  // From the second expansion on, the instance kinds extend the program's chain and leave the
  // copybook's own chain alone.
  add(outer, 1, construct_kind::chained_instance, 2);
  // This one is queued, yet it must precede the construct of INNER stored next, although that
  // belongs to another file. The two share the list of expansions.
  add(outer, 3, construct_kind::queued_instance, 2);
  add(inner, 2, construct_kind::chained_instance, 2);

  EXPECT_THAT(chain_from(outer.record), ElementsAre("1 8 1 0 2", "3 8 1 0 2"));
  EXPECT_THAT(chain_from(inner.record), ElementsAre("2 8 1 0 3"));
  EXPECT_THAT(chain_from(program.record),
              ElementsAre("1 8 1 7 1", "1 8 1 7 2", "2 8 1 7 3", "3 8 1 7 2", "2 8 1 7 1",
                          "1 8 2 7 2", "3 8 2 7 2", "2 8 2 7 3"));
  EXPECT_THAT(partners(cs_find(db, model.Construct, "3 8 1 0 2"), model.isExpandedTo),
              ElementsAre("3 8 1 7 2", "3 8 2 7 2"));
  EXPECT_EQ(cs_findpos(db, end).value_or(cs_record{}).data_size, 12U);
  // Without a program or an expansion, the position leads back to the construct that the copybook
  // itself already has.
  EXPECT_EQ(key_of(store_construct(store, at(inner, 2), construct_kind::chained_instance)),
            "2 8 1 0 3");
}

TEST_F(CheckedOperations, NameTheRecordTheStatusAndTheCallersLine) {
  const dbkey tag = create_checked(db, model.Tag, "T", {}, severity::error);
  // The next line works out the number of this one from __LINE__, so nothing may be put between
  // the two.
  EXPECT_EQ(create_checked(db, model.Tag, "T", {}, severity::error), 0U);
  const int line = __LINE__ - 1;
  // Reading the text also empties the log, so the checks below see just the messages of the calls
  // that follow.
  const std::string text = log.text();
  EXPECT_THAT(text, HasSubstr("ERROR 661: The Tag \"T\""));
  EXPECT_THAT(text, HasSubstr(formatted("status 22, locator %d.", line)));

  // Record 0 has neither a type nor a key, and the message writes "NULL NAME" for both.
  EXPECT_FALSE(relate_checked(db, model.hasNext, 0, tag, severity::error));
  EXPECT_THAT(log.text(),
              HasSubstr("652: The link from NULL NAME \"NULL NAME\" to Tag \"T\" (hasNext)"));

  relate_checked(db, nullptr, tag, 0, severity::error);
  find_checked(db, model.Tag, "U", {}, severity::error);
  find_or_create_checked(db, nullptr, "U", {}, severity::error);
  create_or_find_checked(db, model.Tag, "", {}, severity::error);
  write_checked(db, 0, {}, severity::error);
  // No record lies at tag + 50, so reading and writing there fail in the database and not in a
  // check of the arguments.
  read_checked(db, tag + 50, {}, severity::error);
  write_checked(db, tag + 50, encode_counter(1), severity::error);
  EXPECT_THAT(log.numbers(), ElementsAre(654, 655, 652, 662, 659, 660, 653, 667, 668));
}

TEST(OrderKeys, AreWhatPrintfWrites) {
  for (const std::int32_t line : {0, 7, 123456789, 2147483647, -5, -2147483647 - 1}) {
    EXPECT_EQ(line_order_key(line), formatted("%010ld", line));
    for (const std::int32_t column : {0, 8, 1234, -3}) {
      EXPECT_EQ(position_order_key(line, column), formatted("%010ld%03d", line, column));
    }
  }
}

TEST_F(CheckedOperations, RefuseKeysThatDoNotFit) {
  // "ab cd" has five characters and needs a size of 6, because the terminator counts. A size of 5
  // is therefore refused below.
  EXPECT_EQ(join_words(6, {"ab", "cd"}), "ab cd");
  // The next call is made only if the one before gave nothing, so the three messages also show
  // that each of them was refused.
  EXPECT_FALSE(join_words(5, {"ab", "cd"}) || join_words(1, {}) ||
               make_expanded_key(1, 1, 1, 0, 1));
  EXPECT_THAT(log.numbers(), ElementsAre(157, 156, 160));
}

// The fillers take up the early pages, so the names are stored behind them. Deleting the fillers
// then leaves room in front. The second round must look past that room and find the existing
// records, where stopping at the first page with space would store the names twice.
TEST_F(LoaderHelpers, FindANameThatLiesBehindAPageWithRoom) {
  const std::vector<std::uint8_t> bulk(2500);
  std::vector<dbkey> fillers;
  for (int i = 0; i < 1500; ++i) {
    fillers.push_back(cs_store(db, model.Symbol, std::to_string(i), bulk));
  }
  const auto store_names = [&] {
    std::vector<dbkey> records;
    for (int i = 0; i < 20; ++i) {
      records.push_back(store_or_find(db, model.Construct, std::to_string(i), bulk));
    }
    return records;
  };
  const std::vector<dbkey> records = store_names();
  for (const dbkey filler : fillers) cs_deletepos(db, filler);
  EXPECT_EQ(store_names(), records);
}

// A doubled quote becomes one only inside quotes of its own kind, so 'IT''S' gives IT'S while a''b
// stays as it is between double quotes. Blanks at the ends go. A missing closing quote is
// tolerated, but without an opening quote the closing one stays. A value that ends up empty is not
// stored.
TEST_F(LoaderHelpers, StoreALiteralByItsValue) {
  const std::pair<const char*, const char*> cases[] = {
      {"X'1F'", "1F"},   {"'IT''S'", "IT'S"}, {"\" a''b \"", "a''b"}, {"`a\"", "a"},
      {"'open", "open"}, {" 12' ", "12'"},    {"XYZ", "XYZ"},         {"' '", "none"},
      {"'", "none"},     {"", "none"}};
  for (const auto& [text, key] : cases) EXPECT_EQ(key_of(store_literal(db, text)), key) << text;
  EXPECT_EQ(store_literal(db, "x\"1F\""), store_literal(db, "1F"));
}

TEST_F(LoaderHelpers, CountEachKindOfCodeApart) {
  const dbkey header = cs_store(db, model.Construct, "header");
  store_section(db, "FIRST", header);
  const coded_record section = store_section(db, "SECOND", header);
  store_paragraph(db, "PARA", header);
  const coded_record schedule = store_job_schedule(db, "NIGHT");
  EXPECT_THAT(partners(header, model.declares), ElementsAre("FIRST", "SECOND", "PARA"));
  // The second section has code 2, and the schedule starts again at 1 although sections were given
  // codes before it.
  EXPECT_THAT(related(db, section.record, model.isGranted),
              ElementsAre(cs_find(db, model.SectionCode, "2")));
  EXPECT_THAT(related(db, schedule.record, model.isGranted),
              ElementsAre(cs_find(db, model.ScheduleCode, "1")));
}

TEST_F(LoaderHelpers, MarkAComponentUntilItIsDefined) {
  const dbkey map = store_marked_missing(db, model.UnqualifiedBMSMap, "MAP");
  EXPECT_EQ(store_marked_missing(db, model.UnqualifiedBMSMap, "MAP"), map);
  EXPECT_THAT(partners(map, model.isA), ElementsAre("MISSINGCOMPONENT"));
  // Asking for the component as a defined one removes the mark, and a later reference through
  // store_marked_missing must not set it again.
  EXPECT_EQ(find_or_store_unmarked(db, model.UnqualifiedBMSMap, "MAP"), map);
  EXPECT_EQ(store_marked_missing(db, model.UnqualifiedBMSMap, "MAP"), map);
  EXPECT_THAT(partners(map, model.isA), IsEmpty());

  const dbkey source = cs_store(db, model.SourceFile, "PAY.COB");
  EXPECT_EQ(find_program_source(db, "PAY"), source);
  const dbkey unresolved = link_unresolved_object(db, map, "X", model.references);
  // A second reference to the same unresolved name reuses its record and adds a link to it.
  EXPECT_EQ(link_unresolved_object(db, source, "X", model.references), unresolved);
  EXPECT_THAT(partners(unresolved, model.isReferencedBy), ElementsAre("MAP", "PAY.COB"));
}

TEST_F(LoaderHelpers, MergeOnlyAPlaceholderIntoACopybook) {
  const dbkey placeholder = store_marked_missing(db, model.SourceFile, "ABC");
  cs_relate(db, model.includes, cs_store(db, model.Program, "PAY 1"), placeholder);
  const dbkey loaded = cs_store(db, model.SourceFile, "LOADED");
  const dbkey target = cs_store(db, model.SourceFile, "ABC.CPY");

  // Three refusals: the extension is not that of a copybook, the record "LOADED" is not marked as
  // missing, and the name "ABC" has no extension at all.
  EXPECT_FALSE(merge_copybook_placeholder(db, "ABC.TXT", target));
  EXPECT_FALSE(merge_copybook_placeholder(db, "LOADED.CPY", target));
  EXPECT_FALSE(merge_copybook_placeholder(db, "ABC", placeholder));
  // The extension matches in either case. The placeholder is deleted and its link from "PAY 1"
  // passes to the target.
  EXPECT_TRUE(merge_copybook_placeholder(db, "ABC.cpy", target));
  EXPECT_EQ(key_of(loaded), "LOADED");
  EXPECT_EQ(cs_find(db, model.SourceFile, "ABC"), 0U);
  EXPECT_THAT(partners(target, model.isIncludedBy), ElementsAre("PAY 1"));
  EXPECT_FALSE(is_missing_component(db, target));
}

TEST_F(LoaderHelpers, CollectAssignedNamesThroughCallsThatFormACycle) {
  const auto program = [&](const std::string& name, const std::string& statement) {
    const dbkey record = cs_store(db, model.Program, name);
    const dbkey file = cs_store(db, model.FileDescription, name + "-FILE");
    cs_relate(db, model.hasInstances, cs_store(db, model.UnqualifiedProgram, name), record);
    cs_relate(db, model.defines, record, file);
    cs_relate(db, model.references,
              cs_store(db, model.Construct, name, encode_construct({.text = statement})), file);
    return record;
  };
  // The assigned name loses its "ut-s-" prefix and its period and is put in capitals, so this
  // yields INFILE.
  const dbkey main = program("MAIN", "select f assign  ut-s-infile.");
  const dbkey sub = program("SUB", "SELECT G ASSIGN INFILE OUT");
  program("OTHER", "SELECT H ASSIGN UNSEEN");
  // A call leads to an unqualified program, and from there through hasInstances to the program
  // itself. MAIN and SUB call each other, so the search must not enter a program twice. Nobody
  // calls OTHER, and its name must not appear.
  cs_relate(db, model.calls, main, cs_find(db, model.UnqualifiedProgram, "SUB"));
  cs_relate(db, model.calls, sub, cs_find(db, model.UnqualifiedProgram, "MAIN"));

  const kr_tree names = kr_tinit();
  collect_assign_names(db, main, names.get());
  std::vector<std::string> found;
  for (const KR_TNODE& node : nodes_of(names.get())) {
    found.push_back(node.key + (' ' + key_of(node_value<dbkey>(node))));
  }
  // The tree keeps equal names side by side, so INFILE appears once for each of the two files.
  EXPECT_THAT(found, ElementsAre("INFILE MAIN-FILE", "INFILE SUB-FILE", "OUT SUB-FILE"));
}

}  // namespace
}  // namespace qrx
