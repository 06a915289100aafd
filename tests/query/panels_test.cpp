// The panels of everything but job control, and how a request finds its panel.
#include <utility>

#include "panel_inventory.h"
#include "portfolio/bms.h"
#include "portfolio/cobol.h"
#include "support/kr_format.h"

namespace qrx::testing {
namespace {

using namespace portfolio;

constexpr auto qualified = key_form::qualified;

class Panels : public panel_inventory {
 protected:
  // A statement and the object that it declares, which is an instance of the twin of its name.
  dbkey declared(entity_type_handle type, entity_type_handle twin_type, const std::string& name,
                 int line, int file_code) {
    const dbkey object = record(type, formatted("%s 0 %d", name, file_code));
    link(construct(formatted("%d 8 1 0 %d", line, file_code), "DEFINE " + name), model.declares,
         object);
    return link(record(twin_type, name), model.hasInstances, object);
  }
};

// Two programs that share a copybook of data; the first also has one of statements.
class CobolPanels : public panel_inventory {
 protected:
  copybook data{"REC",
                {{1, "REC", 0, 10},
                 {5, "CODE", 0, 1},
                 {.level = 88, .name = "VALID"},
                 {5, "AMOUNT", 1, 9},
                 {1, "ALT", 0, 10, "REC"}}};
  copybook checks{"CHECKS", {}, {paragraph("CHECK"), go_to(1, {"CHECK"})}};
  stored_cobol data_book = store_copybook(db, data);
  stored_cobol checks_book = store_copybook(db, checks);
  stored_cobol pay = store_program(db, {.name = "PAY",
                                        .data = {copy_data(data)},
                                        .procedure = {section("MAIN"),  // line 4
                                                      {0, "IF", "IF VALID", {}, {"VALID"}},
                                                      perform(1, "MAIN", "CHECK"),
                                                      move(0, "0", "AMOUNT"),
                                                      perform(0, "CHECK"),
                                                      move(0, "ALT", "RATE"),
                                                      copy_statements(checks)}});
  stored_cobol tax = store_program(db, {.name = "TAX",
                                        .data = {copy_data(data)},
                                        .procedure = {{0, "SET", "SET VALID", {"VALID"}},  // line 4
                                                      move(0, "AMOUNT", "RATE"),
                                                      move(0, "0", "CODE"),
                                                      move(0, "RATE", "CODE")}});
};

TEST_F(CobolPanels, ShowALiteralAndAnUnresolvedNameWhereverTheyAreUsed) {
  EXPECT_EQ(panel("Literal", "0"), R"(
   SourceFile PAY.CBL
      references
         Line 00007  MOVE 0 TO AMOUNT
   SourceFile TAX.CBL
      references
         Line 00006  MOVE 0 TO CODE
)");
  EXPECT_EQ(panel("UnresolvedObject", "RATE"), R"(
   SourceFile PAY.CBL
      contains
         UnresolvedObject RATE
            isModifiedBy
               Line 00009  MOVE ALT TO RATE
   SourceFile TAX.CBL
      contains
         UnresolvedObject RATE
            isModifiedBy
               Line 00005  MOVE AMOUNT TO RATE
            isReferencedBy
               Line 00007  MOVE RATE TO CODE
)");
}

TEST_F(CobolPanels, ShowADataFieldInTheProgramsThatItsKeyMeans) {
  const std::string in_pay = R"(
   SourceFile PAY.CBL
      modifies
         Line 00007  MOVE 0 TO AMOUNT
   SourceFile REC.CPY
      declares
         Line 00004  05 AMOUNT.
)";
  const std::string in_both = in_pay + R"(   SourceFile TAX.CBL
      references
         Line 00005  MOVE AMOUNT TO RATE
)";
  EXPECT_EQ(panel({"DataField", key_of(pay.objects["AMOUNT"]), qualified}), in_pay);
  EXPECT_EQ(panel("DataField", key_of(pay.objects["AMOUNT"])), in_both);
  EXPECT_EQ(panel({"DataField", key_of(data_book.objects["AMOUNT"]), qualified}), in_both);

  // Keys without a record: only one outside any program will do.
  EXPECT_EQ(panel({"DataField", "AMOUNT 9 0 1", qualified}), in_both);
  EXPECT_EQ(panel({"DataField", "AMOUNT 9 3 1", qualified}), "(nothing)");
  EXPECT_EQ(panel({"DataField", "AMOUNT", qualified}), "(nothing)");
}

TEST_F(CobolPanels, ShowTheUsedFieldsThatShareAFieldsStorage) {
  // REC overlaps and is not used; CODE does not overlap.
  const std::string key = key_of(pay.objects["AMOUNT"]);
  EXPECT_EQ(panel({"DataField", key, qualified, {}, data_field_view::storage_use}), R"(
   SourceFile PAY.CBL
      modifies
         Line 00007  MOVE 0 TO AMOUNT
      references
         Line 00009  MOVE ALT TO RATE
   SourceFile REC.CPY
      declares
         Line 00004  05 AMOUNT.
         Line 00005  01 ALT REDEFINES REC.
)");
}

TEST_F(CobolPanels, ShowTheStructureOfOneFieldOrOfAllThatAKeyMeans) {
  const auto structure = [&](const std::string& key) {
    return panel({.class_name = "DataField", .key = key, .field_view = data_field_view::structure});
  };
  const std::string code = R"(
   DataField CODE
      has88Level
         ConditionalValue VALID
      isMemberOf
         DataField REC
)";
  EXPECT_EQ(structure(key_of(data_book.objects["CODE"])), code);
  EXPECT_EQ(structure("CODE 9 0 1"), code + code.substr(1));
  EXPECT_EQ(structure("CODE"), "(nothing)");
}

TEST_F(CobolPanels, ShowTheStatementsOfASystemVariableOrMnemonicInAnyView) {
  const dbkey statement = tax.constructs["SET VALID"];
  link(statement, model.modifies, record(model.SystemVariable, "RETURN CODE"));
  link(statement, model.sends, record(model.MnemonicName, "CONSOLE 4 4"));
  constexpr const char* outline = R"(
   SourceFile TAX.CBL
      %s
         Line 00004  SET VALID
)";
  using enum data_field_view;
  for (const data_field_view view : {structure, storage_use, statements}) {
    EXPECT_EQ(panel({"SystemVariable", "RETURN CODE", {}, {}, view}),
              formatted(outline, "modifies"));
    EXPECT_EQ(panel({"MnemonicName", "CONSOLE 4 4", {}, {}, view}), formatted(outline, "sends"));
  }
}

TEST_F(CobolPanels, ShowACopiedConditionAndItsFieldOnce) {
  const std::string in_pay = R"(
   SourceFile PAY.CBL
      references
         Line 00005  IF VALID
   SourceFile REC.CPY
      declares
         Line 00003  88 VALID.
            is88LevelOf
               DataField CODE
)";
  EXPECT_EQ(panel({"ConditionalValue", key_of(pay.objects["VALID"]), qualified}), in_pay);

  store_copybook(db, {"UNUSED", {{1, "FLAG", 0, 1}, {.level = 88, .name = "VALID"}}});
  EXPECT_EQ(panel("ConditionalValue", "VALID"), in_pay + R"(   SourceFile TAX.CBL
      modifies
         Line 00004  SET VALID
)");
}

TEST_F(CobolPanels, ShowAConditionOutsideAnyFieldByItsDeclarationAlone) {
  const dbkey alone = record(model.ConditionalValue, "ALONE 0 3 3");
  link(construct("99 8 1 3 3", "88 ALONE."), model.declares, alone);
  EXPECT_EQ(panel({"ConditionalValue", "ALONE 0 3 3", qualified}), R"(
   SourceFile PAY.CBL
      declares
         Line 00099  88 ALONE.
)");
}

TEST_F(CobolPanels, ShowAParagraphsStatementsUnderTheProgramOrTheCopybook) {
  EXPECT_EQ(panel("Paragraph", key_of(pay.objects["CHECK"])), R"(
   SourceFile CHECKS.CPY
      declares
         Line 00001  CHECK.
      references
         Line 00002  GO TO CHECK
   SourceFile PAY.CBL
      contains
         Program PAY
            references
               Line 00006  PERFORM MAIN THRU CHECK
               Line 00008  PERFORM CHECK
)");
  EXPECT_EQ(panel("Section", key_of(pay.objects["MAIN"])), R"(
   SourceFile PAY.CBL
      contains
         Program PAY
            declares
               Line 00004  MAIN SECTION.
            references
               Line 00006  PERFORM MAIN THRU CHECK
)");
}

TEST_F(CobolPanels, ShowATagsStatementsByFileAndAStatementsTags) {
  const dbkey tag = record(model.Tag, "YEAR END");
  link(tag, model.hasRelated, record(model.Tag, "DATES"));
  link(tag, model.belongsTo, record(model.Tag, "AUDIT"));
  for (const dbkey member : {tax.constructs["SET VALID"], pay.constructs["PERFORM CHECK"],
                             pay.constructs["IF VALID"], pay.objects["AMOUNT"]}) {
    link(tag, model.hasCollection, member);
  }
  EXPECT_EQ(panel("Tag", "YEAR END"), R"(
   Tag YEAR END
      belongsTo
         Tag AUDIT
      hasRelated
         Tag DATES
      hasTaggedItemsIn
         SourceFile PAY.CBL
            hasTaggedSourceAt
               Line 00005  IF VALID
               Line 00008  PERFORM CHECK
         SourceFile TAX.CBL
            hasTaggedSourceAt
               Line 00004  SET VALID
)");
  EXPECT_EQ(panel("Construct", "5 8 1 3 3"), R"(
   Line 00005  IF VALID
      isTaggedBy
         Tag YEAR END
)");
  EXPECT_EQ(heading({"Construct", "5 8 1 3 3"}), "Construct|5 8 1 3 3|PAY.CBL");
  EXPECT_EQ(panel("Construct", "4 8 1 3 3"), "(nothing)");
}

TEST_F(CobolPanels, AreHeadedByTheClassTheKeyLookedUpAndThePlace) {
  store_mapset(db, {"SET", {{"MENU", {"TITLE"}}}});
  const std::pair<panel_request, const char*> cases[] = {
      {{"SourceFile", "pay.cbl"}, "SourceFile|PAY.CBL|"},
      {{"UnqualifiedProgram", "PAY 3 3"}, "Program|PAY|"},
      {{"DataField", "AMOUNT 0 3 1"}, "DataField|AMOUNT|"},
      {{"DataField", "AMOUNT 0 3 1", qualified}, "DataField|AMOUNT 0 3 1|PAY.CBL"},
      {{"DataField", "AMOUNT 9 0 1", qualified}, "DataField|AMOUNT 9 0 1|REC.CPY"},
      {{"ConditionalValue", "VALID 0 3 1", qualified}, "ConditionalValue|VALID 0 3 1|REC.CPY"},
      {{"BMSMap", "MENU 0 5"}, "BMSMap|MENU|"},
      {{"BMSField", "TITLE MENU 0 5", qualified}, "BMSField|TITLE MENU 0 5|SET.BMS"},
      {{"Program", "pay"}, "(none)"},
      {{"Program", ""}, "(none)"},
      {{"FileCode", "3"}, "(none)"},
      {{"", "PAY"}, "(none)"},
  };
  for (const auto& [request, expected] : cases) EXPECT_EQ(heading(request), expected);
  EXPECT_EQ(query_component_panel(nullptr, {"Program", "PAY"}, members).status,
            query_status::nothing);
}

TEST_F(Panels, ShowWhatASourceFileContainsOrDoesToDb2Objects) {
  const dbkey book = file("REC.CPY", "9");
  link(construct("3 8 1 1 1", "COPY REC."), model.includes, book);
  EXPECT_EQ(panel("SourceFile", "REC.CPY"), "(nothing)");

  link(program("PAY", "1"), model.includes, book);
  link(book, model.contains, record(model.DataField, "REC 0 0 9"));
  link(book, model.declares, record(model.DB2Table, "STAFF 0 9"));
  link(book, model.modifies, record(model.UnqualifiedDB2Table, "RATES"));
  link(book, model.references, record(model.UnqualifiedDB2View, "PAID"));
  EXPECT_EQ(panel("SourceFile", "rec.cpy"), R"(
   SourceFile REC.CPY
      contains
         DataField REC
      isIncludedBy
         Program PAY
)");

  link(book, model.contains, record(model.DB2Table, "STAFF 0 9"));
  EXPECT_EQ(panel("SourceFile", "REC.CPY"), R"(
   SourceFile REC.CPY
      declares
         DB2Table STAFF
      modifies
         DB2Table RATES
      references
         DB2View PAID
)");
}

TEST_F(Panels, ShowAllAroundAProgramByItsNameOrAnAlias) {
  const dbkey pay = program("PAY", "1");
  const dbkey menu = program("MENU", "2");
  const dbkey name = record(model.UnqualifiedProgram, "PAY");
  const dbkey statement = construct("7 8 1 2 2", "CALL 'PAY'");
  for (const auto* relation : {model.calls, model.linksTo, model.transfersTo}) {
    link(pay, relation, record(model.UnqualifiedProgram, "TAX"));
    link(menu, relation, name);
    link(statement, relation, name);
  }
  link(pay, model.reads, record(model.FCTDDName, "STAFF"));
  link(pay, model.updates, record(model.UnqualifiedDB2Table, "SLIPS"));
  link(pay, model.includes, file("REC.CPY", "3"));
  link(pay, model.sends, record(model.UnqualifiedBMSMap, "OUT"));
  link(pay, model.receives, record(model.UnqualifiedBMSMap, "IN"));
  link(record(model.CICSTransaction, "PAY1"), model.invokes, name);
  link(statement, model.invokes, name);

  const dbkey source = record(model.SourceFile, "PAY.CBL");
  const dbkey alias = link(source, model.hasUnresolved, record(model.ProgramAlias, "&PGM"));
  link(alias, model.resolvesTo, file("PAY.COB", "4"));
  link(record(model.SourceFile, "PAY.COB"), model.contains, pay);
  const auto run = [&](dbkey member, const char* step, dbkey executed) {
    link(link(member, model.defines, record(model.JCLStep, step)), model.executes, executed);
  };
  run(record(model.JCLProcedure, "ANY 0 6"), "GO ANY 0 6", alias);
  run(record(model.JCLJob, "WEEKLY 0 5"), "RUN WEEKLY 0 5", source);

  const char* outline = R"(
   SourceFile PAY.CBL
      contains
         Program PAY
            calls
               Program TAX
            includes
               SourceFile REC.CPY
            isCalledBy
               Program MENU
            isExecutedBy
               JCLJob WEEKLY
               JCLProcedure ANY
            isInvokedBy
               CICSTransaction PAY1
            isLinkedToBy
               Program MENU
            isTransferredToBy
               Program MENU
            linksTo
               Program TAX
            reads
               FCTDDName STAFF
            receives
               BMSMap IN
            sends
               BMSMap OUT
            transfersTo
               Program TAX
            updates
               DB2Table SLIPS
)";
  EXPECT_EQ(panel("Program", "PAY"), outline);
  EXPECT_EQ(panel("ProgramAlias", "&PGM"), outline);
}

TEST_F(Panels, CollapseBelowTheComponentAndShowAMissingOnesUsersInstead) {
  link(program("PAY", "1"), model.calls, missing(model.UnqualifiedProgram, "AUDIT"));
  const outline_view collapsed{display_mode::collapsed, 1};
  EXPECT_EQ(panel({.class_name = "Program", .key = "PAY", .view = collapsed}), R"(
   SourceFile PAY.CBL
      contains
         Program PAY
          + calls
)");
  EXPECT_EQ(panel({.class_name = "SourceFile", .key = "PAY.CBL", .view = collapsed}), R"(
   SourceFile PAY.CBL
    + contains
)");
  EXPECT_EQ(panel({.class_name = "Program", .key = "AUDIT", .view = collapsed}), R"(
   Program AUDIT
      isCalledBy
         Program PAY
)");
  EXPECT_EQ(heading({"Program", "AUDIT 7 7"}), "Missing Component|AUDIT|");
}

TEST_F(Panels, ShowAFilesStatementsInOneGroup) {
  const dbkey pay = program("PAY", "1");
  const dbkey in_file = link(pay, model.defines, record(model.FileDescription, "IN-FILE 1 1"));
  int line = 9;
  for (const auto* relation : {model.references, model.updates, model.reads, model.closes,
                               model.opensIO, model.opensOutput, model.opensInput, model.defines}) {
    link(construct(formatted("%d 8 1 1 1", --line), std::string(relation->name)), relation,
         in_file);
  }
  link(pay, model.reads, in_file);
  link(pay, model.updates, in_file);
  link(in_file, model.hasRecord, record(model.DataField, "REC 0 1 1"));

  const auto dd = [&](const char* key, const char* dataset) {
    link(record(model.JCLDDName, key), model.references, record(model.Dataset, dataset));
    return record(model.JCLDDName, key);
  };
  const dbkey head = dd("IN RUN 0 2", "PROD.NEW");
  link(in_file, model.isAssignedTo, link(head, model.hasConcatenated, dd("+ RUN 0 2", "PROD.OLD")));
  link(in_file, model.isAssignedTo, dd("JOBLIB 0 2", "PROD.LOAD"));
  EXPECT_EQ(panel("FileDescription", "IN-FILE 1 1"), R"(
   SourceFile PAY.CBL
      contains
         Program PAY
            defines
               FileDescription IN-FILE
                  hasBuffers
                     DataField REC
                  isAssignedTo
                     Dataset PROD.NEW
                     Dataset PROD.OLD
                  isReferencedBy
                     Line 00001  defines
                     Line 00002  opensInput
                     Line 00003  opensOutput
                     Line 00004  opensI/O
                     Line 00005  closes
                     Line 00006  reads
                     Line 00007  updates
                     Line 00008  references
)");
}

TEST_F(Panels, ShowCicsTablesTransactionsAndFiles) {
  const dbkey table = link(file("DFHFCT.CIC", "2"), model.contains, record(model.CICSTable, "FCT"));
  const dbkey transaction = link(table, model.defines, record(model.CICSTransaction, "PAY1"));
  const dbkey staff = link(table, model.defines, record(model.FCTDDName, "STAFF"));
  const dbkey pay = program("PAY", "1");
  link(table, model.references, record(model.UnqualifiedProgram, "PAY"));
  link(transaction, model.invokes, record(model.UnqualifiedProgram, "PAY"));
  link(construct("8 1 1 0 2", "TRANSID=PAY1,AGAIN"), model.defines, transaction);
  link(construct("2 1 1 0 2", "TRANSID=PAY1"), model.defines, transaction);
  link(construct("3 1 1 0 2", "DATASET=STAFF"), model.defines, staff);
  link(staff, model.references, record(model.Dataset, "PROD.STAFF"));
  for (const dbkey user : {pay, construct("5 8 1 1 1", "EXEC CICS")}) {
    link(user, model.reads, staff);
    link(user, model.updates, staff);
  }

  EXPECT_EQ(panel("CICSTable", "FCT"), R"(
   SourceFile DFHFCT.CIC
      contains
         CICSTable FCT
            defines
               CICSTransaction PAY1
               FCTDDName STAFF
            references
               Program PAY
)");
  EXPECT_EQ(panel("CICSTransaction", "PAY1 0 2"), R"(
   SourceFile DFHFCT.CIC
      defines
         Line 00002  TRANSID=PAY1
            invokes
               Program PAY
         Line 00008  TRANSID=PAY1,AGAIN
            invokes
               Program PAY
)");
  // An entry in a file that holds no table is left out.
  file("LOOSE.CIC", "4");
  link(construct("1 1 1 0 4", "DATASET=STAFF"), model.defines, staff);
  EXPECT_EQ(panel("FCTDDName", "STAFF"), R"(
   SourceFile DFHFCT.CIC
      contains
         CICSTable FCT
            defines
               Line 00003  DATASET=STAFF
                  isReadBy
                     Program PAY
                  isUpdatedBy
                     Program PAY
                  references
                     Dataset PROD.STAFF
)");
}

TEST_F(Panels, ShowMapsetsMapsAndTheirFields) {
  stored_mapset set = store_mapset(db, {"SET", {{"MENU", {"TITLE", "0104"}}}});
  const dbkey buffer = record(model.DataField, "MENUI 0 9 9");
  const dbkey title = link(buffer, model.hasMember, record(model.DataField, "TITLEI 0 9 9"));
  link(set.objects["MENU"], model.hasSymbolicBuffer, title);
  link(set.objects["MENU.TITLE"], model.hasSymbolicField, title);
  const dbkey name = record(model.UnqualifiedBMSMap, "MENU");
  link(construct("5 8 1 9 9", "SEND MAP"), model.sends, name);
  link(program("PAY", "9"), model.receives, name);

  EXPECT_EQ(panel("BMSMapset", "SET"), R"(
   SourceFile SET.BMS
      contains
         Line 00001  SET DFHMSD TYPE=MAP
            defines
               BMSMap MENU
)");
  const std::string map = R"(
   SourceFile SET.BMS
      contains
         BMSMapset SET
            contains
               Line 00002  MENU DFHMDI
                  defines
                     BMSField TITLE
                  hasSymbolicBuffer
                     DataField MENUI
)";
  EXPECT_EQ(panel({"BMSMap", "MENU 0 1", qualified}), map);
  EXPECT_EQ(panel("BMSMap", "MENU"), R"(
   BMSMap MENU
      isReceivedBy
         Program PAY
    + isSentBy)" + map);

  const char* field = R"(
   SourceFile SET.BMS
      contains
         BMSMap MENU
            declares
               Line 00003  TITLE DFHMDF
                  hasSymbolicField
                     DataField TITLEI
)";
  EXPECT_EQ(panel("BMSField", "TITLE"), field);
  EXPECT_EQ(panel({"BMSField", "TITLE MENU 0 1", qualified}), field);
  link(set.objects["MENU"], model.defines, record(model.BMSField, "NAMELESS 0 1"));
  EXPECT_EQ(panel({"BMSField", "NAMELESS 0 1", qualified}), "(nothing)");
}

TEST_F(Panels, ShowTheMessageStatementsOfAnMfsFormatOrField) {
  file("PAY.MFS", "1");
  const dbkey message = declared(model.MFSMidMod, model.UnqualifiedMFSMidMod, "MSG", 7, 1);
  // Only a statement counts as the declaration of a message.
  const dbkey undeclared = record(model.MFSMidMod, "OTHER 0 1");
  link(record(model.DataField, "OTHER 0 1"), model.declares, undeclared);
  for (const dbkey object : {declared(model.MFSDifDof, model.UnqualifiedMFSDifDof, "FMT", 1, 1),
                             declared(model.MFSDfld, model.UnqualifiedMFSDfld, "FLD", 2, 1)}) {
    link(undeclared, model.logicallyRepresents, object);
    link(message, model.logicallyRepresents, object);
  }
  constexpr const char* outline = R"(
   SourceFile PAY.MFS
      contains
         Line 0000%d  DEFINE %s
            isLogicallyRepresentedAs
               Line 00007  DEFINE MSG
)";
  EXPECT_EQ(panel("MFSDifDof", "FMT"), formatted(outline, 1, "FMT"));
  EXPECT_EQ(panel("MFSDfld", "FLD"), formatted(outline, 2, "FLD"));
}

TEST_F(Panels, ShowReadsOfADb2ObjectAsReferencesAndUpdatesAsModifications) {
  file("STAFF.DDL", "2");
  const dbkey pay = program("PAY", "1");
  for (const auto& [type, twin_type] : {std::pair(model.DB2Table, model.UnqualifiedDB2Table),
                                        std::pair(model.DB2View, model.UnqualifiedDB2View),
                                        std::pair(model.DB2Column, model.UnqualifiedDB2Column)}) {
    const dbkey name = record(twin_type, "STAFF");
    const dbkey object = link(name, model.hasInstances, record(type, "STAFF 0 2"));
    link(construct("1 1 1 0 2", "CREATE STAFF"), model.defines, object);
    link(construct("9 8 1 1 1", "FETCH"), model.reads, name);
    link(construct("5 8 1 1 1", "SELECT"), model.reads, object);
    link(construct("7 8 1 1 1", "UPDATE"), model.updates, name);
    link(pay, model.reads, name);
    EXPECT_EQ(panel(type->name, "STAFF"), R"(
   SourceFile PAY.CBL
      modifies
         Line 00007  UPDATE
      references
         Line 00005  SELECT
         Line 00009  FETCH
   SourceFile STAFF.DDL
      defines
         Line 00001  CREATE STAFF
)");
  }
}

TEST_F(Panels, ShowImsDatabasesSegmentsFieldsAndViews) {
  file("PAY.DBD", "1");
  file("PAY.PSB", "2");
  const dbkey database = declared(model.IMSDbd, model.UnqualifiedIMSDbd, "PAYDB", 1, 1);
  const dbkey segment = declared(model.IMSSegment, model.UnqualifiedIMSSegment, "EMP", 2, 1);
  const dbkey field = declared(model.IMSField, model.UnqualifiedIMSField, "NAME", 3, 1);
  const dbkey stray = declared(model.IMSSegment, model.UnqualifiedIMSSegment, "EMP", 9, 2);
  link(link(database, model.defines, segment), model.defines, field);
  link(stray, model.defines, record(model.IMSField, "OTHER 0 2"));
  link(record(model.UnqualifiedIMSDbd, "PAYDB"), model.hasViews,
       declared(model.IMSPcb, model.UnqualifiedIMSPcb, "VIEW", 1, 2));

  EXPECT_EQ(panel("IMSDbd", "PAYDB"), R"(
   SourceFile PAY.DBD
      contains
         Line 00001  DEFINE PAYDB
            defines
               IMSSegment EMP
            hasViews
               IMSPcb VIEW
)");
  EXPECT_EQ(panel("IMSSegment", "EMP"), R"(
   SourceFile PAY.DBD
      contains
         Line 00002  DEFINE EMP
            defines
               IMSField NAME
            isDefinedBy
               IMSDbd PAYDB
   SourceFile PAY.PSB
      contains
         Line 00009  DEFINE EMP
)");
  EXPECT_EQ(panel("IMSField", "NAME"), R"(
   SourceFile PAY.DBD
      contains
         IMSSegment EMP
            declares
               Line 00003  DEFINE NAME
)");
  EXPECT_EQ(panel("IMSPcb", "VIEW"), R"(
   SourceFile PAY.PSB
      contains
         Line 00001  DEFINE VIEW
            isViewOf
               IMSDbd PAYDB
)");
}

}  // namespace
}  // namespace qrx::testing
