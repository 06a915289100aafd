// File codes count from 1 in the order of storing, and a program's code is that of its file.
#include <numeric>
#include <random>

#include "db2_uses.h"
#include "loader/placeholders.h"
#include "maintenance_fixture.h"
#include "portfolio/cobol.h"
#include "portfolio/jcl.h"
#include "repository/component_data.h"
#include "repository/components.h"

namespace qrx::testing {
namespace {

using namespace portfolio;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

// Adds to the shared fixture the two lookups that these tests repeat. Most tests take an
// inventory, store sources, unload one, and compare what is left.
class UnloadCobol : public maintenance_test {
 protected:
  bool exists(entity_type_handle type, std::string_view key) {
    // cs_find gives 0 for a key that the type does not hold, so presence is a test against 0.
    return cs_find(db(), type, key) != 0;
  }

  // The keys along a program's chain of constructs.
  lines chain_of(dbkey program) {
    lines keys;
    // The limit of 50 keys ends the walk when hasNext links form a circle. Such a chain then fails
    // the comparison in the test instead of hanging it.
    for (dbkey at = first_related(db(), program, model.hasNext); at != 0 && keys.size() < 50;
         at = first_related(db(), at, model.hasNext)) {
      // A record whose key cannot be read is listed as "?", so it keeps its place in the chain and
      // still counts in the length.
      keys.push_back(read_record_key(db(), at).value_or("?"));
    }
    return keys;
  }
};

TEST_F(UnloadCobol, AProgramTakesWhatOnlyItUses) {
  // OTHER is stored first and shares the literal 'SHARED', the call to LOG and the map M with PAY.
  // It takes file code 1, so PAY gets 2, which the key "TOP 2 2" below must match.
  store_program(db(),
                {.name = "OTHER",
                 .data = {{1, "TOTAL"}},
                 .procedure = {move(0, "'SHARED'", "TOTAL"), call(0, "LOG"),
                               acting(0, "SEND", {model.sends, model.UnqualifiedBMSMap, "M"})}});
  // Taken after OTHER and before PAY: the unload has to lead back to exactly this state.
  const lines before = inventory();
  // PAY mixes what OTHER uses as well (LOG, M, 'SHARED') with what nothing else names (AUDIT, SET,
  // MASTER, PAY1, 'OWN'). It also calls OTHER, which is loaded, and itself, which must not keep it
  // in place.
  const stored_cobol pay = store_program(
      db(), {.name = "PAY",
             .files = {{"PAY-FILE", "PAYIN", "TOTAL"}},
             .data = {{1, "TOTAL"},
                      {.level = 5, .name = "FLAG", .value = "'N'"},
                      {.level = 88, .name = "DONE", .value = "'Y'"}},
             .procedure = {section("MAIN"), paragraph("FIRST"), move(0, "'SHARED'", "TOTAL"),
                           move(0, "'OWN'", "UNDECLARED"), perform(0, "FIRST"), call(0, "LOG"),
                           call(0, "AUDIT"), call(0, "OTHER"), call(0, "PAY"),
                           acting(0, "SEND", {model.sends, model.UnqualifiedBMSMap, "M"}),
                           acting(0, "SEND", {model.sends, model.UnqualifiedBMSMapset, "SET"}),
                           acting(0, "READ", {model.reads, model.FCTDDName, "MASTER"}),
                           acting(0, "START", {model.invokes, model.CICSTransaction, "PAY1"}),
                           acting(0, "ENTRY", {model.declares, model.Entry, "PAY2"}),
                           acting(0, "DISPLAY", {model.references, model.MnemonicName, "TOP 2 2"}),
                           acting(0, "SELECT", {model.selects, model.UnqualifiedDB2Table, "T"})}});
  relate(record(model.SystemInfo, "OWN"), model.are, pay.constructs.at("ENTRY"));
  // The checks below hold for these two records as well: one that the inventory held before must
  // still be there, and one that first came with this test must be gone.
  for (const char* lasting : {"UNKNOWN", "UNREFERENCED"}) {
    relate(record(model.SystemInfo, lasting), model.are, pay.constructs.at("ENTRY"));
  }
  unload("PAY.CBL");
  // Both directions are needed: a line added is something of PAY left behind, a line removed is
  // something of OTHER or of the system taken along.
  EXPECT_THAT(added_since(before), IsEmpty());
  EXPECT_THAT(removed_since(before), IsEmpty());
}

TEST_F(UnloadCobol, AProgramThatIsCalledOrRunBecomesMissing) {
  store_program(db(), {.name = "PAY"});
  store_program(db(), {.name = "MAIN", .procedure = {call(0, "PAY")}});
  // The job is the third source stored, hence the 3 that ends the step's key in the lines expected
  // below.
  store_job(db(), {.name = "WEEK", .steps = {{.name = "RUN", .program = "PAY"}}});
  const lines before = inventory();
  unload("PAY.CBL");
  // The placeholder bears the bare name PAY, not PAY.CBL, and takes over the step's link.
  // UnqualifiedProgram PAY is not listed as a new record, only its mark as missing, because it was
  // there while the program was loaded.
  EXPECT_THAT(added_since(before),
              UnorderedElementsAre("SourceFile PAY = \\x00\\x00",
                                   "SourceFile PAY -isExecutedBy-> JCLStep RUN WEEK 0 3",
                                   "SystemInfo MISSINGCOMPONENT -are-> SourceFile PAY",
                                   "SystemInfo MISSINGCOMPONENT -are-> UnqualifiedProgram PAY"));
  EXPECT_FALSE(exists(model.SourceFile, "PAY.CBL"));
}

// Its name is that which a placeholder would have.
TEST_F(UnloadCobol, AFileWithoutExtensionIsItsOwnPlaceholder) {
  // With no extension to drop, the loaded file's key is already PAY, so the record that the unload
  // would remove and the placeholder it would create are one and the same.
  source file = begin_source(db(), "PAY", "COBOL");
  relate(file.file, model.contains, record(model.Program, "PAY 1 1"));
  relate(record(model.JCLStep, "RUN"), model.executes, finish_source(file));
  unload("PAY", {207});
  // The handle taken before the unload is still used here: the record is turned into the
  // placeholder in place, keeping the step that executes it but losing its program.
  EXPECT_TRUE(is_missing_component(db(), file.file));
  EXPECT_THAT(keys_of(file.file, model.isExecutedBy), ElementsAre("RUN"));
  EXPECT_THAT(keys_of(file.file, model.isIdentifiedAs), IsEmpty());
  EXPECT_FALSE(exists(model.Program, "PAY 1 1"));
}

TEST_F(UnloadCobol, AnUnresolvedObjectStaysWhileAnotherProgramUsesItInAnyWay) {
  const lines empty = inventory();
  // move takes the source first and the target second, so READER references LOST, while WRITER
  // below modifies it.
  store_program(db(), {.name = "READER", .procedure = {move(0, "LOST", "'X'")}});
  const lines before = inventory();
  const stored_cobol writer =
      store_program(db(), {.name = "WRITER", .procedure = {move(0, "1", "LOST")}});
  // Gives WRITER a second kind of link to LOST. Neither its modifies nor its declares may take the
  // object with it while READER's references is left.
  relate(writer.program, model.declares, record(model.UnresolvedObject, "LOST"));
  unload("WRITER.CBL");
  EXPECT_EQ(inventory(), before);
  // READER was the last user, so LOST goes too and the repository is back to its state before
  // either program.
  unload("READER.CBL");
  EXPECT_EQ(inventory(), empty);
}

TEST_F(UnloadCobol, AMissingCopybookGoesWithItsLastIncluder) {
  // Only a name, with no fields, and never passed to store_copybook. The COPY in each program
  // therefore leads to a placeholder under the bare key REC.
  const copybook never_stored{"REC"};
  for (const char* name : {"A", "B"}) {
    store_program(db(), {.name = name, .data = {copy_data(never_stored)}});
  }
  unload("A.CBL");
  // B still includes it after A is gone; only the second unload removes the last link and with it
  // the placeholder.
  EXPECT_TRUE(exists(model.SourceFile, "REC"));
  unload("B.CBL");
  EXPECT_FALSE(exists(model.SourceFile, "REC"));
}

TEST_F(UnloadCobol, AnIncludedCopybookBecomesMissingAndItsNamesUnresolved) {
  // RATE stands at offset 4 with length 2, right after NUMBER (0 to 3) in the program below, so
  // EMPLOYEE's length of 6 counts two bytes that come from the copybook.
  const copybook book{"REC", {{5, "RATE", 4, 2}, {.level = 88, .name = "HIGH", .value = "9"}}};
  store_copybook(db(), book);
  const stored_cobol pay = store_program(
      db(),
      {.name = "PAY",
       .data = {{1, "EMPLOYEE", 0, 6}, {5, "NUMBER", 0, 4}, copy_data(book), {1, "NET", 6, 3}},
       .procedure = {paragraph("MAIN"), move(0, "HIGH", "RATE")}});
  const lines before = inventory();
  unload("REC.CPY");

  lines added = added_since(before);
  // Lines with " = " show a record's data, which changes here too, as with EMPLOYEE's length. Only
  // records and links are compared in this list; the lengths are checked on their own below.
  std::erase_if(added, [](const std::string& line) { return line.find(" = ") != line.npos; });
  // The gap where the copybook's constructs stood is closed by the link from construct 4 to 5.
  // Each use moves to an unresolved object twice, once for the MOVE (construct 8) and once for the
  // program as a whole.
  EXPECT_THAT(added, UnorderedElementsAre("SystemInfo MISSINGCOMPONENT -are-> SourceFile REC.CPY",
                                          "Construct 4 8 1 2 2 -hasNext-> Construct 5 8 1 2 2",
                                          "UnresolvedObject RATE", "UnresolvedObject HIGH",
                                          "Construct 8 8 1 2 2 -modifies-> UnresolvedObject RATE",
                                          "Construct 8 8 1 2 2 -references-> UnresolvedObject HIGH",
                                          "Program PAY 2 2 -modifies-> UnresolvedObject RATE",
                                          "Program PAY 2 2 -references-> UnresolvedObject HIGH"));
  // A skipsTo link leads past the expansion of a COPY. With the expansion gone there is nothing to
  // pass over, so none may stay.
  EXPECT_THAT(inventory(), Each(Not(HasSubstr("-skipsTo->"))));
  EXPECT_EQ(chain_of(pay.program).size(), 8U);
  // The include link is kept, and it is what holds the placeholder REC.CPY in the repository.
  EXPECT_THAT(keys_of(pay.program, model.includes), ElementsAre("REC.CPY"));
  EXPECT_THAT(keys_of(cs_find(db(), model.SourceFile, "REC.CPY"), model.isIdentifiedAs), IsEmpty());
  // The group's length depended on the lost field, so it is reset to 0 and not left at 6 or cut to
  // 4. NET, a level 1 item of its own, keeps its 3.
  EXPECT_EQ(read_data_field(db(), pay.objects.at("EMPLOYEE"))->storage_length, 0);
  EXPECT_EQ(read_data_field(db(), pay.objects.at("NET"))->storage_length, 3);
  EXPECT_TRUE(exists(model.Paragraph, "MAIN 2 2"));
}

TEST_F(UnloadCobol, AProgramKeepsItsOwnFieldOfACopybooksName) {
  const copybook book{"REC", {{1, "REC"}, {5, "FILLER"}}};
  store_copybook(db(), book);
  // The two FILLER fields differ only in the file code that ends their keys: 2 for the program's
  // own, 1 for the copy. A removal that went by name alone would take both.
  const stored_cobol pay =
      store_program(db(), {.name = "PAY", .data = {{1, "OWN"}, {5, "FILLER"}, copy_data(book)}});
  unload("REC.CPY");
  EXPECT_THAT(keys_of(pay.program, model.declares), ElementsAre("OWN 0 2 2", "FILLER 0 2 2"));
}

// The program's file whose record a copybook holds, its condition under the copybook's last field,
// and its mnemonic name that a copied statement uses.
TEST_F(UnloadCobol, ACopybookTakesOnlyItsLinksToWhatTheProgramDeclares) {
  // The order of storing matters for the keys written out in this test: REC is file 1, SHOW is 2
  // and PAY is 3, so "TOP 3 3" names PAY's own mnemonic name before PAY is stored.
  const copybook data{"REC", {{1, "REC"}, {5, "STATE"}}};
  const copybook statements{
      "SHOW", {}, {acting(0, "DISPLAY", {model.references, model.MnemonicName, "TOP 3 3"})}};
  store_copybook(db(), data);
  store_copybook(db(), statements);
  store_program(db(),
                {.name = "PAY",
                 .files = {{"PAY-FILE", "PAYIN", "REC"}},
                 .data = {copy_data(data), {.level = 88, .name = "DONE", .value = "'Y'"}},
                 .procedure = {acting(0, "NAMES", {model.declares, model.MnemonicName, "TOP 3 3"}),
                               acting(0, "READ PAY-FILE", {model.reads, nullptr, "PAY-FILE"}),
                               {0, "IF", "IF DONE", {}, {"DONE"}},
                               copy_statements(statements)}});
  const lines before = inventory();
  unload("REC.CPY");
  unload("SHOW.CPY");
  lines lost = removed_since(before);
  // Keeps only the lines that touch the three things PAY declares itself; the copybooks' own
  // records and links are lost as well, but are not the matter here.
  std::erase_if(lost, [](const std::string& line) {
    return !::testing::Value(line, ::testing::ContainsRegex("PAY-FILE|DONE|TOP"));
  });
  // TOP loses three links: from SHOW's own construct (program code 0), from its copy in PAY
  // (program code 3), and from the program. The records PAY-FILE, DONE and TOP are not among the
  // losses.
  EXPECT_THAT(
      lost, UnorderedElementsAre("FileDescription PAY-FILE 3 3 -hasRecord-> DataField REC 0 3 1",
                                 "DataField STATE 0 3 1 -has88Level-> ConditionalValue DONE 0 3 3",
                                 "Construct 1 8 1 0 2 -references-> MnemonicName TOP 3 3",
                                 "Construct 1 8 1 3 2 -references-> MnemonicName TOP 3 3",
                                 "Program PAY 3 3 -references-> MnemonicName TOP 3 3"));
  // DONE is still declared, so the IF that uses it must not be given an unresolved object in its
  // place.
  EXPECT_THAT(added_since(before), Each(Not(::testing::ContainsRegex("DONE|TOP"))));
}

// The copy bears the copybook's file code, yet what it creates is the program's.
TEST_F(UnloadCobol, AProgramTakesWhatItsCopiesOfStatementsCreate) {
  const copybook book{"DCL", {}, {{0, "SQL", "CREATE INDEX I"}}};
  store_copybook(db(), book);
  const lines before = inventory();
  const stored_cobol pay = store_program(
      db(), {.name = "PAY",
             .procedure = {acting(0, "DECLARE T", {model.defines, model.DB2Table, "T"}),
                           copy_statements(book)}});
  // The index and its links are made by hand. Its creator is the copied construct, so the index
  // can be found only by way of the copy, not through the program's own statements.
  const dbkey index = record(model.DB2Index, "I");
  relate(cs_find(db(), model.DB2Table, "T"), model.isKeyedBy, index);
  relate(pay.constructs.at("CREATE INDEX I"), model.creates, index);
  unload("PAY.CBL");
  EXPECT_THAT(added_since(before), IsEmpty());
}

TEST_F(UnloadCobol, CopiedStatementsTakeTheProgramsParagraphsAndTheirOwnUses) {
  // MOVE LOST TO NET stands both here and in the program itself, so those uses must outlive the
  // copybook, while the reference to GROSS comes from the copy alone.
  const copybook book{"CALC", {}, {move(0, "GROSS", "NET"), move(0, "LOST", "NET")}};
  store_copybook(db(), book);
  const stored_cobol pay =
      store_program(db(), {.name = "PAY",
                           .data = {{1, "GROSS"}, {1, "NET"}},
                           .procedure = {section("ALL"), paragraph("MAIN"), copy_statements(book),
                                         move(0, "LOST", "NET")}});
  unload("CALC.CPY");
  // Copied statements could have held paragraphs or sections, and here the program's own go with
  // them. Where only data was copied, as in the test above with RATE, MAIN stays.
  EXPECT_THAT(inventory(), Each(Not(::testing::ContainsRegex("^(Paragraph|Section)"))));
  // LOST and NET remain through the program's own MOVE; GROSS, which only the copied MOVE read, is
  // no longer referenced.
  EXPECT_THAT(keys_of(pay.program, model.references), ElementsAre("LOST"));
  EXPECT_THAT(keys_of(pay.program, model.modifies), ElementsAre("NET 0 2 2"));
}

// The builder links an inner COPY without expanding it, so this chain is made by hand.
TEST_F(UnloadCobol, AnInnerCopybooksExpansionGoesWithTheOuterAndNothingElse) {
  const copybook inner{"INNER", {{1, "I1"}, {1, "I2"}}};
  const dbkey inner_file = store_copybook(db(), inner).file;
  const dbkey outer_file =
      store_copybook(db(), {"OUTER", {copy_data(inner), {1, "O1"}, {1, "O2"}}}).file;

  source file = begin_source(db(), "PAY.CBL", "COBOL");
  // INNER is file 1 and OUTER is 2, so this source is 3. The code must be set before constructs
  // are added, since it becomes part of their keys.
  file.program_code = 3;
  const dbkey program = file.chain_start = record(model.Program, "PAY 3 3");
  relate(program, model.isGranted, record(model.ProgramCode, "3"));
  // The chain built from here is COPY OUTER, then OUTER's COPY INNER, I1, I2, O1, O2, then MOVE
  // and STOP. The constructs are linked in the order in which they are added.
  const dbkey outer_copy = add_construct(file, "COPY", "COPY OUTER.");
  const dbkey inner_copy = add_expansion(file, 2, 1, 1, 0);
  for (const int line : {1, 2}) add_expansion(file, 1, 1, line, 0);
  // The inner COPY skips to O1, past I1 and I2, and the outer one below skips to MOVE, past all
  // five expanded constructs. The inner skip thus lies wholly within the outer.
  relate(inner_copy, model.skipsTo, add_expansion(file, 2, 1, 2, 0));
  add_expansion(file, 2, 1, 3, 0);
  relate(outer_copy, model.skipsTo, add_construct(file, "MOVE", "MOVE A TO B"));
  add_construct(file, "STOP", "STOP RUN.");
  finish_source(file);
  for (const dbkey includer : {program, outer_copy}) relate(includer, model.includes, outer_file);
  for (const dbkey includer : {program, inner_copy}) relate(includer, model.includes, inner_file);

  unload("OUTER.CPY");
  // Only the program's own COPY, MOVE and STOP are left. The expansion of INNER goes too, although
  // its constructs bear file code 1 and not OUTER's 2.
  EXPECT_THAT(chain_of(program), ElementsAre("1 8 1 3 3", "2 8 1 3 3", "3 8 1 3 3"));
  EXPECT_THAT(inventory(), Each(Not(HasSubstr("-isExpandedTo->"))));
  // INNER.CPY is still loaded, but the program reached it only through OUTER, so its include link
  // goes. OUTER.CPY stays as the placeholder.
  EXPECT_THAT(keys_of(program, model.includes), ElementsAre("OUTER.CPY"));
}

TEST_F(UnloadCobol, CirclesEndTheWalksAndNoneIsMade) {
  const copybook second{"SECOND", {{1, "B"}}};
  const copybook first{"FIRST", {{1, "GROUP"}, {5, "A"}, copy_data(second), {1, "C"}}};
  // FIRST is stored while SECOND is not yet there, so its COPY expands to nothing and the chain
  // has just four constructs. SECOND, stored next, copies FIRST and closes a circle of includes.
  const stored_cobol outer = store_copybook(db(), first);
  const stored_cobol inner =
      store_copybook(db(), {"SECOND", {{1, "B"}, {5, "D"}, copy_data(first)}});
  // D is already a member of B by its level, as A is of GROUP; the reverse links turn both pairs
  // into circles that a walk up or down the groups must survive.
  relate(inner.objects.at("B"), model.isMemberOf, inner.objects.at("D"));
  relate(outer.objects.at("GROUP"), model.isMemberOf, outer.objects.at("A"));
  // Gives the COPY a skip although no expansion follows it. Closing a gap that is not there must
  // not link the chain back on itself; chain_of would then give 50 keys and not these four.
  relate(outer.constructs.at("COPY SECOND."), model.skipsTo, outer.constructs.at("01 C."));
  unload("SECOND.CPY");
  EXPECT_THAT(chain_of(outer.file),
              ElementsAre("1 8 1 0 1", "2 8 1 0 1", "3 8 1 0 1", "4 8 1 0 1"));
}

TEST_F(UnloadCobol, ACopybooksDb2ColumnHandsItsUsersToItsTwin) {
  source book = begin_source(db(), "DCL.CPY", "COPY");
  const dbkey declaration = add_construct(book, "SQL", "DECLARE T TABLE");
  // declare is given both column types, so PAY has a qualified record, "PAY 0 1", and an
  // unqualified twin, "PAY". The twin is what can outlive the copybook's declaration.
  const dbkey used = declare(book, declaration, model.DB2Column, model.UnqualifiedDB2Column, "PAY");
  declare(book, declaration, model.DB2Column, model.UnqualifiedDB2Column, "SPARE");
  finish_source(book);
  const dbkey user = store_text("USER.TXT", {"UPDATE T"})[0];
  relate(user, model.modifies, used);
  unload("DCL.CPY");
  // The user keeps its link to the declared column and gains one to the twin. SPARE, which nothing
  // uses, leaves neither record.
  EXPECT_THAT(keys_of(user, model.modifies), ElementsAre("PAY 0 1", "PAY"));
  EXPECT_THAT(inventory(), Each(Not(HasSubstr("SPARE"))));
}

// A copybook that goes while programs include it stays under its own name, as a placeholder. A new
// repository, where it was never loaded, is given that placeholder before the program that copies
// it, and stores no other.
std::function<void(cs_handle*)> stands_missing(std::string name) {
  // The name is captured by value because the function returned runs later, when new_repository
  // fills its repository.
  return [name](cs_handle* db) { store_marked_missing(db, model.SourceFile, name); };
}

// The DECLAREs of a program P1, and a program P2 that uses what they declare.
void store_declarations(cs_handle* db) {
  store_program(
      db, {.name = "P1",
           .procedure = {
               acting(0, "EXEC SQL DECLARE EMP TABLE", {model.defines, model.DB2Table, "EMP"}),
               acting(0, "EXEC SQL DECLARE V VIEW", {model.declares, model.DB2View, "V"}),
               acting(0, "EXEC SQL SELECT EMP", {model.references, model.DB2Table, "EMP"})}});
  // The twins come after the program, since cs_find can only find the table and the view once P1's
  // statements have stored them.
  add_instance(db, model.UnqualifiedDB2Table, "EMP", cs_find(db, model.DB2Table, "EMP"));
  add_instance(db, model.UnqualifiedDB2View, "V", cs_find(db, model.DB2View, "V"));
}

void store_db2_user(cs_handle* db) {
  // db2_use is given the repository, so the uses are worked out when P2 is stored: after P1 in one
  // repository, and in one without P1 in the other.
  store_program(
      db, {.name = "P2",
           .procedure = {acting(0, "EXEC SQL SELECT EMP",
                                db2_use(db, model.references, model.UnqualifiedDB2Table, "EMP")),
                         acting(0, "EXEC SQL UPDATE EMP",
                                db2_use(db, model.modifies, model.UnqualifiedDB2Table, "EMP")),
                         acting(0, "EXEC SQL SELECT V",
                                db2_use(db, model.references, model.UnqualifiedDB2View, "V"))}});
}

TEST_F(UnloadCobol, WhatAProgramDeclaresStaysForTheProgramsThatUseIt) {
  const lines empty = inventory();
  // A null entry stands for a file that is not loaded but has used up its file code. P2 thus has
  // code 2 here as well, and the keys of both repositories can be compared.
  const observed only_user = new_repository({nullptr, store_db2_user});
  store_declarations(db());
  store_db2_user(db());
  unload("P1.CBL");
  EXPECT_EQ(now(), only_user);
  unload("P2.CBL");
  EXPECT_EQ(inventory(), empty);
}

// A program calls, sends, reads and references what a copybook's statements do, in its copy. The
// table T is used by another program too, which keeps its use.
TEST_F(UnloadCobol, WhatACopybooksStatementsGaveAProgramGoesWithTheCopybook) {
  const auto select_t = [] {
    return acting(0, "EXEC SQL SELECT T", {model.references, model.DB2Table, "T"});
  };
  // BOTH and 'KEPT' also stand in the program's own statements and must stay. ONLYCB, MAPQ, QDD,
  // 'COPIED' and T reach the program only through the copy.
  const copybook book{"PCB2",
                      {},
                      {call(0, "ONLYCB"), call(0, "BOTH"),
                       acting(0, "SEND MAPQ", {model.sends, model.UnqualifiedBMSMap, "MAPQ"}),
                       acting(0, "READ QDD", {model.reads, model.FCTDDName, "QDD"}),
                       move(0, "'COPIED'", "TOTAL"), move(0, "'KEPT'", "TOTAL"), select_t()}};
  const auto other = [=](cs_handle* db) {
    store_program(db, {.name = "OTHER", .procedure = {select_t()}});
  };
  // Same name but no statements: the program stored with it has the COPY and no expansion, as if
  // the copybook had never been there.
  const copybook never_loaded{"PCB2"};
  const auto payq = [](const copybook& copied) {
    return [copied](cs_handle* db) {
      store_program(db, {.name = "PAYQ",
                         .data = {{1, "TOTAL"}},
                         .procedure = {call(0, "BOTH"), move(0, "'KEPT'", "TOTAL"),
                                       copy_statements(copied)}});
    };
  };
  const auto load_book = [&](cs_handle* db) { store_copybook(db, book); };
  // The null entry holds the copybook's code 1, and the placeholder takes none, so PAYQ is 2 and
  // OTHER is 3, as in the repository under test.
  const observed never_had_it =
      new_repository({nullptr, stands_missing("PCB2.CPY"), payq(never_loaded), other});
  const observed loaded_later = new_repository({nullptr, payq(never_loaded), other, load_book});
  load_book(db());
  payq(book)(db());
  other(db());
  const dbkey program = cs_find(db(), model.Program, "PAYQ 2 2");
  unload("PCB2.CPY");
  // Only the reports are compared at this point; the whole state is compared once the copybook is
  // loaded again.
  EXPECT_EQ(now().reports, never_had_it.reports);
  EXPECT_THAT(keys_of(program, model.calls), ElementsAre("BOTH"));
  EXPECT_THAT(keys_of(program, model.sends), IsEmpty());
  EXPECT_THAT(keys_of(program, model.reads), IsEmpty());
  EXPECT_THAT(keys_of(program, model.references), ElementsAre("KEPT"));
  EXPECT_THAT(keys_of(cs_find(db(), model.Program, "OTHER 3 3"), model.references),
              ElementsAre("T"));
  // An unload frees no code, so the copybook comes back as file 4, which is also its code in
  // loaded_later, where it is stored last.
  load_book(db());
  EXPECT_EQ(now(), loaded_later);
}

// A COPY within a copybook is linked, not expanded, in the program.
TEST_F(UnloadCobol, TheCopybooksThatACopybookCopiesGoWithIt) {
  const copybook record{"REC", {{1, "R1"}}};
  const copybook nested{"NEST2", {{1, "N1"}, copy_data(record)}};
  const copybook never_loaded{"NEST2"};
  const auto payc = [](const copybook& copied) {
    return [copied](cs_handle* db) {
      store_program(db, {.name = "PAYC", .data = {copy_data(copied)}});
    };
  };
  const auto load_record = [&](cs_handle* db) { store_copybook(db, record); };
  // REC keeps code 1, the null entry holds NEST2's code 2, and PAYC is 3 in each repository. PAYC
  // copies a NEST2 without content, so nothing there leads to REC.
  const observed without_nested =
      new_repository({load_record, nullptr, stands_missing("NEST2.CPY"), payc(never_loaded)});
  const observed only_the_program =
      new_repository({nullptr, nullptr, stands_missing("NEST2.CPY"), payc(never_loaded)});
  load_record(db());
  store_copybook(db(), nested);
  payc(nested)(db());
  const dbkey program = cs_find(db(), model.Program, "PAYC 3 3");
  // The program itself copies only NEST2; its link to REC.CPY comes from the COPY inside that
  // copybook and must go with it.
  EXPECT_THAT(keys_of(program, model.includes), UnorderedElementsAre("NEST2.CPY", "REC.CPY"));
  unload("NEST2.CPY");
  EXPECT_THAT(keys_of(program, model.includes), ElementsAre("NEST2.CPY"));
  EXPECT_EQ(now().reports, without_nested.reports);
  // Nothing includes REC.CPY any longer, so it leaves no placeholder, and the expected repository
  // has a plain null entry in its place.
  unload("REC.CPY");
  EXPECT_EQ(now().reports, only_the_program.reports);
}

// A copybook's statement that DECLAREs the table defines it; another shape declares it.
TEST_F(UnloadCobol, ACopybooksTableGoesWithTheLastFileThatDeclaresOrUsesIt) {
  for (const relation_type_handle declaration : {model.defines, model.declares}) {
    SCOPED_TRACE(declaration->name);
    // Taken anew for each kind of declaration; every round ends with this same inventory, so the
    // next one starts clear of the last.
    const lines empty = inventory();
    const copybook book{
        "DCLEMP",
        {},
        {acting(0, "EXEC SQL DECLARE EMP TABLE", {declaration, model.DB2Table, "EMP"})}};
    store_copybook(db(), book);
    add_instance(db(), model.UnqualifiedDB2Table, "EMP", cs_find(db(), model.DB2Table, "EMP"));
    // With no program loaded, neither the table nor its unqualified twin may outlast the copybook.
    unload("DCLEMP.CPY");
    EXPECT_EQ(inventory(), empty);

    for (const bool program_first : {false, true}) {
      store_copybook(db(), book);
      add_instance(db(), model.UnqualifiedDB2Table, "EMP", cs_find(db(), model.DB2Table, "EMP"));
      store_program(db(), {.name = "PAYE",
                           .procedure = {copy_statements(book),
                                         acting(0, "EXEC SQL SELECT EMP",
                                                db2_use(db(), model.references,
                                                        model.UnqualifiedDB2Table, "EMP"))}});
      unload(program_first ? "PAYE.CBL" : "DCLEMP.CPY");
      // If PAYE goes first, the copybook still declares the table and it stays. If the copybook
      // goes first, the qualified table goes at once, and PAYE's use rests on the unqualified name
      // alone.
      EXPECT_EQ(cs_find(db(), model.DB2Table, "EMP") != 0, program_first);
      unload(program_first ? "DCLEMP.CPY" : "PAYE.CBL");
      EXPECT_EQ(inventory(), empty);
    }
  }
}

// Tables and a view that several files declare, a copybook copied twice into one program, and one
// copied by a copybook that two programs copy. After each unload, in any order, the repository
// holds and reports what a new one holds that stored only the files still loaded, and the
// placeholders of the copybooks that are still included.
TEST_F(UnloadCobol, EachUnloadOfSharedDeclarationsAndCopiesLeavesANewRepository) {
  const auto twin = [](cs_handle* db, entity_type_handle twin_type, entity_type_handle type,
                       const char* name) {
    add_instance(db, twin_type, name, cs_find(db, type, name));
  };
  const auto declare_emp = [] {
    return acting(0, "EXEC SQL DECLARE EMP TABLE", {model.defines, model.DB2Table, "EMP"});
  };
  const auto declare_v = [] {
    return acting(0, "EXEC SQL DECLARE V VIEW", {model.declares, model.DB2View, "V"});
  };
  const copybook record{"REC", {{1, "R1"}}};
  const copybook nested{"NEST2", {{1, "N1"}, copy_data(record)}};
  const copybook tables{"DCLEMP", {}, {declare_emp(), declare_v(), call(0, "ONLYCB")}};
  // The order fixes the file codes, 1 for REC.CPY to 6 for P3.CBL in the first round, and puts
  // each copybook before whatever copies it. A function here also adds the twins, which need their
  // tables and views stored first.
  const std::vector<std::pair<std::string, std::function<void(cs_handle*)>>> files = {
      {"REC.CPY", [=](cs_handle* db) { store_copybook(db, record); }},
      {"NEST2.CPY", [=](cs_handle* db) { store_copybook(db, nested); }},
      {"DCLEMP.CPY",
       [=](cs_handle* db) {
         store_copybook(db, tables);
         twin(db, model.UnqualifiedDB2Table, model.DB2Table, "EMP");
         twin(db, model.UnqualifiedDB2View, model.DB2View, "V");
       }},
      {"P1.CBL",
       [=](cs_handle* db) {
         store_program(db, {.name = "P1",
                            .procedure = {declare_emp(), copy_statements(tables),
                                          acting(0, "EXEC SQL SELECT EMP",
                                                 {model.references, model.DB2Table, "EMP"})}});
         twin(db, model.UnqualifiedDB2Table, model.DB2Table, "EMP");
       }},
      {"P2.CBL",
       [=](cs_handle* db) {
         store_program(
             db, {.name = "P2",
                  .data = {copy_data(nested), copy_data(nested)},
                  .procedure = {declare_v(), acting(0, "EXEC SQL SELECT V",
                                                    {model.references, model.DB2View, "V"})}});
         twin(db, model.UnqualifiedDB2View, model.DB2View, "V");
       }},
      {"P3.CBL",
       [=](cs_handle* db) {
         store_program(
             db,
             {.name = "P3",
              .data = {copy_data(nested)},
              .procedure = {copy_statements(tables), copy_statements(tables),
                            acting(0, "EXEC SQL SELECT EMP",
                                   db2_use(db, model.references, model.UnqualifiedDB2Table, "EMP")),
                            acting(0, "EXEC SQL UPDATE EMP",
                                   db2_use(db, model.modifies, model.UnqualifiedDB2Table, "EMP")),
                            acting(0, "EXEC SQL SELECT V",
                                   db2_use(db, model.references, model.UnqualifiedDB2View, "V"))}});
       }},
  };
  const lines empty = inventory();
  std::size_t codes_taken = 0;  // by the rounds before
  // A failure ends the rounds, since whatever a failed one left behind would show up in the next.
  // The seed fixes the shuffle, and the trace gives it with the unloads made so far.
  for (unsigned seed = 1; seed <= 6 && !HasFailure(); ++seed) {
    std::vector<std::size_t> order(files.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::shuffle(order.begin(), order.end(), std::mt19937(seed));
    for (const auto& [name, store] : files) store(db());
    std::vector<bool> loaded(files.size(), true);
    std::string steps = "seed " + std::to_string(seed) + ":";
    for (const std::size_t going : order) {
      steps += " " + files[going].first;
      SCOPED_TRACE(steps);
      unload(files[going].first);
      loaded[going] = false;
      // One null entry for each code used in earlier rounds. In the second round six of them come
      // first, so REC.CPY is 7 in the new repository as in the old one.
      std::vector<std::function<void(cs_handle*)>> fresh(codes_taken);
      for (std::size_t at = 0; at < files.size(); ++at) {
        fresh.push_back(loaded[at] ? files[at].second : nullptr);
        // Whether a placeholder is left is read from the repository under test. It is added right
        // after the null entry of its file, so ahead of the programs that copy it.
        if (!loaded[at] && cs_find(db(), model.SourceFile, files[at].first) != 0) {
          fresh.push_back(stands_missing(files[at].first));
        }
      }
      const observed here = now();
      const observed there = new_repository(fresh);
      // The two parts are compared apart, so that a failure shows whether the stored records or
      // only the reports differ.
      EXPECT_EQ(here.inventory, there.inventory);
      EXPECT_EQ(here.reports, there.reports);
      if (HasFailure()) break;
    }
    EXPECT_EQ(inventory(), empty);
    // The unloads give no codes back, so the next round's files are numbered on from here.
    codes_taken += files.size();
  }
}

}  // namespace
}  // namespace qrx::testing
