// The panels of source files, programs, CICS, screens and databases. Those of COBOL data and of
// job control have files of their own.
#include <utility>

#include "panel_inventory.h"
#include "portfolio/bms.h"
#include "support/kr_format.h"

namespace qrx::testing {
namespace {

using namespace portfolio;

// Stores a few records and links around a component, asks for its panel and compares the whole
// outline with literal text. Many links are made in another order than the outline shows, and some
// must not appear at all, so the texts check sorting and filtering as well as content. Keys hold
// the records together: a statement's key starts with its line and ends with a program code and a
// file code, and these must agree with the codes given to program and file. Users are often linked
// to the twin that bears the bare name, while a component's own links start at the instance.
constexpr auto qualified = key_form::qualified;

class Panels : public panel_inventory {
 protected:
  // A statement and the object that it declares, which is an instance of the twin of its name.
  dbkey declared(entity_type_handle type, entity_type_handle twin_type, const std::string& name,
                 int line, int file_code) {
    const dbkey object = record(type, formatted("%s 0 %d", name, file_code));
    link(construct(formatted("%d 8 1 0 %d", line, file_code), "DEFINE " + name), model.declares,
         object);
    // link gives its last argument, so the caller receives the instance and not the twin.
    return link(record(twin_type, name), model.hasInstances, object);
  }
};

TEST_F(Panels, ShowWhatASourceFileContainsOrDoesToDb2Objects) {
  const dbkey book = file("REC.CPY", "9");
  // A statement that copies the file does not count as an includer. With no other link the panel
  // is empty, and later isIncludedBy names the program alone.
  link(construct("3 8 1 1 1", "COPY REC."), model.includes, book);
  EXPECT_EQ(panel("SourceFile", "REC.CPY"), "(nothing)");

  link(program("PAY", "1"), model.includes, book);
  link(book, model.contains, record(model.DataField, "REC 0 0 9"));
  link(book, model.declares, record(model.DB2Table, "STAFF 0 9"));
  link(book, model.modifies, record(model.UnqualifiedDB2Table, "RATES"));
  link(book, model.references, record(model.UnqualifiedDB2View, "PAID"));
  // The key is found in lower case too. The DB2 links made above stay out of the outline as long
  // as the file contains no DB2 object.
  EXPECT_EQ(panel("SourceFile", "rec.cpy"), R"(
   SourceFile REC.CPY
      contains
         DataField REC
      isIncludedBy
         Program PAY
)");

  // Containing one DB2 table switches the panel over: contains and isIncludedBy disappear, and the
  // declares, modifies and references links that were there before now show. The twins RATES and
  // PAID appear under the plain type names.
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
  // The program code 2 places this statement in MENU. It calls, links to and transfers to PAY just
  // as MENU does, yet the outline must show MENU once under each relation and no line for the
  // statement.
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
  // A statement that invokes the name is left out as well; isInvokedBy lists the transaction
  // alone.
  link(statement, model.invokes, name);

  const dbkey source = record(model.SourceFile, "PAY.CBL");
  const dbkey alias = link(source, model.hasUnresolved, record(model.ProgramAlias, "&PGM"));
  // The alias leads to the program by way of PAY.COB, which contains pay from the next statement
  // on. The outline nevertheless places the program under PAY.CBL only.
  link(alias, model.resolvesTo, file("PAY.COB", "4"));
  link(record(model.SourceFile, "PAY.COB"), model.contains, pay);
  const auto run = [&](dbkey member, const char* step, dbkey executed) {
    // The inner link gives the step, so the executes link starts at the step and not at the job or
    // procedure. The panel has to climb from the step to its owner.
    link(link(member, model.defines, record(model.JCLStep, step)), model.executes, executed);
  };
  // Neither step executes the program's name: one runs the alias, the other the source file. Both
  // owners must still appear under isExecutedBy.
  run(record(model.JCLProcedure, "ANY 0 6"), "GO ANY 0 6", alias);
  run(record(model.JCLJob, "WEEKLY 0 5"), "RUN WEEKLY 0 5", source);

  // The relations stand in alphabetical order, incoming and outgoing mixed, whatever the order in
  // which the links were made.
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
  // Asking for the alias gives the panel of the program that it resolves to, without a trace of
  // the alias itself.
  EXPECT_EQ(panel("ProgramAlias", "&PGM"), outline);
}

TEST_F(Panels, CollapseBelowTheComponentAndShowAMissingOnesUsersInstead) {
  // missing links the twin to the mark for missing components. AUDIT has no instance, so its panel
  // can only be built from the links that point at its name.
  link(program("PAY", "1"), model.calls, missing(model.UnqualifiedProgram, "AUDIT"));
  const outline_view collapsed{display_mode::collapsed, 1};
  // The levels down to the component stay open, and the first group below it is closed, which the
  // plus sign marks.
  EXPECT_EQ(panel({.class_name = "Program", .key = "PAY", .view = collapsed}), R"(
   SourceFile PAY.CBL
      contains
         Program PAY
          + calls
)");
  // Here the file is the component itself, so its contains group is already the closed one.
  EXPECT_EQ(panel({.class_name = "SourceFile", .key = "PAY.CBL", .view = collapsed}), R"(
   SourceFile PAY.CBL
    + contains
)");
  // The same collapsed view leaves the users of a missing component open.
  EXPECT_EQ(panel({.class_name = "Program", .key = "AUDIT", .view = collapsed}), R"(
   Program AUDIT
      isCalledBy
         Program PAY
)");
  // The codes after the name are dropped when no such component is stored: "AUDIT 7 7" leads to
  // AUDIT. The extra text is empty, hence the bar at the end.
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
  // These links come from the program and not from a statement, so they must add nothing to
  // isReferencedBy.
  link(pay, model.reads, in_file);
  link(pay, model.updates, in_file);
  link(in_file, model.hasRecord, record(model.DataField, "REC 0 1 1"));

  const auto dd = [&](const char* key, const char* dataset) {
    link(record(model.JCLDDName, key), model.references, record(model.Dataset, dataset));
    // record finds the DD name stored by the statement before, so this is the same record and not
    // a second one.
    return record(model.JCLDDName, key);
  };
  const dbkey head = dd("IN RUN 0 2", "PROD.NEW");
  // The file is assigned to the concatenated DD name, since the inner link gives that one and not
  // head. The panel must go back to the head of the concatenation to list PROD.NEW before
  // PROD.OLD.
  link(in_file, model.isAssignedTo, link(head, model.hasConcatenated, dd("+ RUN 0 2", "PROD.OLD")));
  // The dataset of a JOBLIB is not one that the file reads, so PROD.LOAD must not show.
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
  // The program and one of its statements both use the file. Under isReadBy and isUpdatedBy the
  // program appears and the statement does not.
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
  // The transaction is stored as plain PAY1. The codes in the key asked for do not keep it from
  // being found.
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
  // The map is linked to TITLEI, a member of the buffer. The outline shows MENUI, so the panel
  // climbs from the linked field to its group.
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
  // A qualified key asks for this one map, and the programs that use its name are left out.
  EXPECT_EQ(panel({"BMSMap", "MENU 0 1", qualified}), map);
  // The bare name puts the users of the twin first and the map after them. Its sender is a
  // statement, so isSentBy shows no program and appears closed. The text of map begins with a line
  // break, which ends the isSentBy line.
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
  // The map defines this field, but no statement declares it. Without a line to show, the panel is
  // empty.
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
    // Both messages represent the object, but OTHER is declared by a data field alone and must be
    // missing from the outline.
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
    // Each round gives the same name and key to another type. The statements below are found again
    // after the first round and merely gain links, so a panel that mixed up the types would still
    // have to show the right ones.
    const dbkey object = link(name, model.hasInstances, record(type, "STAFF 0 2"));
    link(construct("1 1 1 0 2", "CREATE STAFF"), model.defines, object);
    // One read goes to the name and the next to the instance. The panel must gather both under
    // references, sorted by line: 5 before 9.
    link(construct("9 8 1 1 1", "FETCH"), model.reads, name);
    link(construct("5 8 1 1 1", "SELECT"), model.reads, object);
    link(construct("7 8 1 1 1", "UPDATE"), model.updates, name);
    // The program's own read is left out, as this panel lists statements.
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
  // A second segment of the same name, in the other file. It shares the twin with the first, so
  // asking for EMP must show both.
  const dbkey stray = declared(model.IMSSegment, model.UnqualifiedIMSSegment, "EMP", 9, 2);
  link(link(database, model.defines, segment), model.defines, field);
  // OTHER has no declaring statement, so the stray segment shows no defines group; nor does it get
  // isDefinedBy, since no database defines it.
  link(stray, model.defines, record(model.IMSField, "OTHER 0 2"));
  // The views hang on the twin of the database. The panel of PAYDB must look there too, and that
  // of VIEW must follow the link back to reach isViewOf.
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
