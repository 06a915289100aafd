// For each language: what goes, what stays for other components, and what becomes a placeholder.
#include <algorithm>
#include <map>
#include <random>

#include "loader/loader_helpers.h"
#include "loader/placeholders.h"
#include "maintenance_fixture.h"
#include "portfolio/bms.h"
#include "portfolio/cobol.h"
#include "portfolio/jcl.h"
#include "programs/unload/handlers.h"
#include "programs/unload/records.h"
#include "qrxsample/payroll.h"

namespace qrx::testing {
namespace {

using namespace portfolio;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Fixture for tests that take an inventory, store a file, unload it and name the lines that
// remain. What a test wants to survive is stored before the first inventory, so it shows up in the
// result only if the unload loses it or marks it anew.
class UnloadLanguages : public maintenance_test {
 protected:
  // Unloads the file, and compares what is left with the inventory before it was stored.
  void expect_left(std::string_view file, const lines& before, const lines& left) {
    unload(file);
    // The match is exact in both directions but ignores order: an extra line fails as well as a
    // lacking one, so an empty list means that the file left no trace.
    EXPECT_THAT(added_since(before), ::testing::UnorderedElementsAreArray(left));
    // A line that has vanished belonged to something stored earlier, which the unload must not
    // touch.
    EXPECT_THAT(removed_since(before), ::testing::IsEmpty());
  }

  // Stores the program USER, which has these links.
  void store_user(const std::vector<use>& uses) {
    const dbkey program = record(model.Program, "USER");
    // The target gets no missing mark here. A test that stores its user first therefore sees the
    // mark as an added line if the unload turns the name into a placeholder.
    for (const use& link : uses) relate(program, link.relation, record(link.type, link.name));
  }

  // A record that belongs to its owner alone.
  dbkey give(dbkey owner, relation_type_handle relation, entity_type_handle type, const char* key) {
    // For a type and key that are stored already, this links the same record to one more owner.
    // Tests use that for names such as SHARED, which the user of store_user also holds.
    const dbkey owned = record(type, key);
    relate(owner, relation, owned);
    return owned;
  }

  // One object to declare: its own type, and the type of the twin that carries the plain name. A
  // program that used the object is left with the twin once the declaring file is unloaded.
  struct declared {
    entity_type_handle type;
    entity_type_handle twin_type;
    std::string name;
  };

  // Stores a file each of whose statements declares one of the objects. Gives their keys by name.
  std::map<std::string, std::string> store_declarations(const char* name, const char* file_type,
                                                        const std::vector<declared>& objects) {
    // Names must differ within one call, since a second object of the same name would overwrite
    // the first one's key.
    std::map<std::string, std::string> keys;
    source file = begin_source(db(), name, file_type);
    for (const declared& object : objects) {
      const dbkey record = declare(file, add_construct(file, "SQL", "DECLARE " + object.name),
                                   object.type, object.twin_type, object.name);
      // The key is read back because it need not equal the plain name. Programs stored later must
      // use this key to reach the declared record and not its twin.
      keys[object.name] = read_record_key(db(), record).value_or("?");
    }
    finish_source(file);
    return keys;
  }

  // A file of CICS tables whose entries define the DD name PAYIN of the dataset PROD.PAYIN and the
  // transaction PAY1 of the program PAYPGM, and list the program LISTED. The records are found by
  // name, as a load finds them.
  void store_region(const char* name) {
    source file = begin_source(db(), name, "CICS");
    // Two regions stored one after the other get the same FCT record, so the table has two owning
    // files and may go only with the last of them.
    const dbkey table = give(file.file, model.contains, model.CICSTable, "FCT");
    const dbkey dd_name = give(add_construct(file, "FILE", "DEFINE FILE(PAYIN)"), model.declares,
                               model.FCTDDName, "PAYIN");
    give(dd_name, model.references, model.Dataset, "PROD.PAYIN");
    const dbkey transaction = give(add_construct(file, "TRANSACTION", "DEFINE TRANSACTION(PAY1)"),
                                   model.declares, model.CICSTransaction, "PAY1");
    // PAYPGM is never stored as a program, so it carries a missing mark from the start. The mark
    // has to go too when the last region that invokes the program is unloaded.
    relate(transaction, model.invokes,
           store_marked_missing(db(), model.UnqualifiedProgram, "PAYPGM"));
    for (const dbkey entry : {dd_name, transaction}) relate(table, model.defines, entry);
    // LISTED is declared by its entry alone: it is neither defined by the table nor marked
    // missing, unlike the names above.
    give(add_construct(file, "PROGRAM", "DEFINE PROGRAM(LISTED)"), model.declares,
         model.UnqualifiedProgram, "LISTED");
    finish_source(file);
  }
};

// Gives the inventory line that shows a record marked as a missing component. The text must match
// the inventory's own format exactly, as lines are compared as strings.
std::string missing(const std::string& record) {
  return "SystemInfo MISSINGCOMPONENT -are-> " + record;
}

// Three maps with three fates: USED is still sent by the program and becomes a placeholder, SHARED
// stays because the mapset KEPT has it too, and SPARE goes. The field NAME also occurs in both
// mapsets, while RATE is in SET alone.
TEST_F(UnloadLanguages, Bms) {
  store_user({{model.sends, model.UnqualifiedBMSMap, "USED"}});
  store_mapset(db(), {"KEPT", {{"SHARED", {"NAME"}}}});
  const lines before = inventory();
  const stored_mapset set =
      store_mapset(db(), {"SET", {{"USED", {"NAME", "RATE"}}, {"SHARED"}, {"SPARE"}}});
  give(set.mapset, model.isGranted, model.SectionCode, "1");
  give(set.objects.at("USED"), model.isGranted, model.SectionCode, "2");
  // The file's hasNext link leads to its first construct, so this literal hangs on a statement and
  // not on the mapset or a map. It has no other user and must go with the statement.
  give(first_related(db(), set.file, model.hasNext), model.references, model.Literal, "TITLE");
  expect_left("SET.BMS", before, {missing("UnqualifiedBMSMap USED")});
}

TEST_F(UnloadLanguages, Jcl) {
  // LOADED has a source file of its own, so it must outlast the procedure that runs it, and
  // without a missing mark.
  store_program(db(), {.name = "LOADED"});
  store_job(db(), {.name = "OTHER",
                   .steps = {{.name = "A", .procedure = "PROC"},
                             {.name = "B", .program = "WANTED", .dds = {{"IN", {"SHARED"}}}}}});
  lines before = inventory();
  // With the mark on PROC taken out of the list, expect_left sees it as an added line. It must be
  // there at the end, because step A of OTHER still names the procedure.
  std::erase(before, missing("UnqualifiedJCLProcedure PROC"));
  // WANTED and SHARED are also used by OTHER and stay as they were. UNWANTED, INNER and LIBRARY
  // are named only here and must leave nothing behind, not even a missing mark.
  const stored_jcl stored = store_procedure(
      db(), {.name = "PROC",
             .dds = {{"JOBLIB", {"LIBRARY"}}},
             .steps = {{.name = "A", .program = "LOADED", .dds = {{"IN", {"SHARED", "&Q..OWN"}}}},
                       {.name = "B", .program = "WANTED", .values = {{"Q", "PROD"}}},
                       {.name = "C", .program = "UNWANTED"},
                       {.name = "D", .program = "&PGM"},
                       {.name = "E", .procedure = "INNER"}},
             .values = {{"Q", "TEST"}}});
  give(stored.member, model.isGranted, model.JobCode, "1");
  give(stored.objects.at("A"), model.passes, model.JCLParameter, "PARM");
  // In JCL the first period ends the symbol's name and the second belongs to the dataset name, so
  // with the procedure's default Q=TEST, &Q..OWN becomes TEST.OWN. The alias and the dataset it
  // resolves to are both unused after the unload and go.
  give(record(model.DatasetAlias, "&Q..OWN"), model.resolvesTo, model.Dataset, "TEST.OWN");
  give(record(model.ProgramAlias, "&PGM"), model.resolvesTo, model.UnqualifiedProgram, "GUESS");
  // The utility is the one record expected to stay with no link left to it, which is why the
  // expected list has a bare line for it.
  give(stored.objects.at("E"), model.executes, model.OSUtility, "SORT");
  expect_left("PROC.PRC", before, {missing("UnqualifiedJCLProcedure PROC"), "OSUtility SORT"});
}

// The program still sends USED, so that name stays, but unlike a BMS map it gets no missing mark:
// the expected list is empty.
TEST_F(UnloadLanguages, Mfs) {
  store_user({{model.sends, model.UnqualifiedMFSMidMod, "USED"}});
  const lines before = inventory();
  source file = begin_source(db(), "SCREEN.MFS", "MFS");
  const auto statement = [&] { return add_construct(file, "MACRO", "MACRO"); };
  declare(file, statement(), model.MFSMidMod, model.UnqualifiedMFSMidMod, "USED");
  declare(file, statement(), model.MFSMfld, model.UnqualifiedMFSMfld, "NAME");
  declare(file, statement(), model.MFSDifDof, model.UnqualifiedMFSDifDof, "FORMAT");
  // This device type hangs on the unqualified name, while the one below hangs on the declared
  // field. The unload has to follow both to leave nothing.
  give(record(model.UnqualifiedMFSDifDof, "FORMAT"), model.hasDeviceType, model.MFSDev, "SCREEN");
  const dbkey field = declare(file, statement(), model.MFSDfld, model.UnqualifiedMFSDfld, "NAME");
  give(field, model.isMappedTo, model.MFSDev, "PRINTER");
  give(statement(), model.references, model.Literal, "TITLE");
  finish_source(file);
  expect_left("SCREEN.MFS", before, {});
}

// CALLED becomes a missing component because the file named it through hasPSB and the user still
// calls it. The database SHARED, which the PCB only views, stays without a mark.
TEST_F(UnloadLanguages, Psb) {
  store_user({{model.calls, model.UnqualifiedProgram, "CALLED"},
              {model.references, model.UnqualifiedIMSDbd, "SHARED"}});
  const lines before = inventory();
  source file = begin_source(db(), "PAY.PSB", "PSB");
  const dbkey pcb =
      declare(file, add_construct(file, "PCB", "PCB"), model.IMSPcb, model.UnqualifiedIMSPcb, "P");
  for (const char* name : {"SHARED", "OWN"})
    give(pcb, model.isViewOf, model.UnqualifiedIMSDbd, name);
  // This name is reached from a statement alone, not through the PCB, so it tests a separate path
  // to an unqualified database name.
  give(add_construct(file, "SENSEG", "SENSEG"), model.references, model.UnqualifiedIMSDbd, "INDEX");
  for (const char* name : {"CALLED", "SPARE"}) {
    give(file.file, model.hasPSB, model.UnqualifiedProgram, name);
  }
  finish_source(file);
  expect_left("PAY.PSB", before, {missing("UnqualifiedProgram CALLED")});
}

// Here the file declares the database itself, so the name that the user still references ends as a
// missing component. The dataset SHARED merely stays.
TEST_F(UnloadLanguages, Dbd) {
  store_user({{model.references, model.UnqualifiedIMSDbd, "PAYDB"},
              {model.references, model.Dataset, "SHARED"}});
  const lines before = inventory();
  source file = begin_source(db(), "PAYDB.DBD", "DBD");
  const auto statement = [&] { return add_construct(file, "MACRO", "MACRO"); };
  const dbkey dbd = declare(file, statement(), model.IMSDbd, model.UnqualifiedIMSDbd, "PAYDB");
  for (const char* name : {"SHARED", "OWN"}) give(dbd, model.defines, model.Dataset, name);
  give(statement(), model.declares, model.Dataset, "OVERFLOW");
  declare(file, statement(), model.IMSSegment, model.UnqualifiedIMSSegment, "ROOT");
  const dbkey field = declare(file, statement(), model.IMSField, model.UnqualifiedIMSField, "KEY");
  for (const char* name : {"BY-KEY", "OTHER"}) {
    const dbkey index =
        declare(file, statement(), model.IMSXDField, model.UnqualifiedIMSXDField, name);
    // Only BY-KEY gets a search field. The field thus has an index that points to it besides the
    // statement that declares it, and OTHER covers an index without such a link.
    if (name[0] == 'B') relate(index, model.hasSearchFields, field);
  }
  finish_source(file);
  expect_left("PAYDB.DBD", before, {missing("UnqualifiedIMSDbd PAYDB")});
}

// PAY outlives its file as the plain name that the program selects, with no missing mark. FOREIGN
// belongs to the program, so it keeps its owner and index although a statement of this file alters
// it.
TEST_F(UnloadLanguages, Db2) {
  store_user({{model.selects, model.UnqualifiedDB2Table, "PAY"},
              {model.defines, model.DB2Table, "FOREIGN"}});
  give(record(model.DB2Table, "FOREIGN"), model.isOwnedBy, model.DB2Owner, "BUSY");
  give(record(model.DB2Table, "FOREIGN"), model.isKeyedBy, model.DB2Index, "FOREIGN-X");
  const lines before = inventory();
  source file = begin_source(db(), "PAY.DDL", "DB2");
  const auto statement = [&] { return add_construct(file, "SQL", "SQL"); };
  const dbkey early_use = statement();  // of a table and a view that are declared after it
  // The owner BUSY also owns FOREIGN and must stay, while IDLE owns TAX alone and must go. Index,
  // alias and synonym take the table's name, which is no clash because their record types differ.
  for (const auto& [name, owner] : {std::pair{"PAY", "BUSY"}, {"TAX", "IDLE"}}) {
    const dbkey table = declare(file, statement(), model.DB2Table, model.UnqualifiedDB2Table, name);
    // Only TAX is referenced by the early statement, so one table is met first through a use and
    // the other first through its declaration.
    if (name[0] == 'T') relate(early_use, model.references, table);
    give(table, model.isOwnedBy, model.DB2Owner, owner);
    give(table, model.isKeyedBy, model.DB2Index, name);
    give(table, model.isRepresentedBy, model.DB2Alias, name);
    give(table, model.isReferedToBy, model.DB2Synonym, name);
  }
  const dbkey column = declare(file, statement(), model.DB2Column, model.UnqualifiedDB2Column, "C");
  give(column, model.represents, model.DataField, "HOST-C");
  const dbkey view = declare(file, statement(), model.DB2View, model.UnqualifiedDB2View, "V");
  give(view, model.isReferedToBy, model.DB2Synonym, "V");
  relate(early_use, model.references, view);
  give(statement(), model.alters, model.DB2Table, "FOREIGN");
  give(statement(), model.drops, model.UnqualifiedDB2View, "OLD");
  // No table is linked to this index, so it can be found only through the statement that creates
  // it.
  give(statement(), model.creates, model.DB2Index, "LOOSE");
  // These links start at the file and not at a statement. PAY stays for the program that selects
  // it. OLD is a table name here and a view name in the DROP above, two records that both have to
  // go.
  for (const char* name : {"PAY", "OLD"}) {
    give(file.file, model.references, model.UnqualifiedDB2Table, name);
  }
  finish_source(file);
  expect_left("PAY.DDL", before, {});
}

// A DD name that a program reads keeps its datasets, but a transaction that a program invokes
// loses its programs. So USED survives as a dataset and not as a program, and CALLED stays only
// because the user calls it, now marked missing.
TEST_F(UnloadLanguages, CicsTables) {
  store_user({{model.reads, model.FCTDDName, "USED"},
              {model.invokes, model.CICSTransaction, "USED"},
              {model.calls, model.UnqualifiedProgram, "CALLED"},
              {model.references, model.Dataset, "SHARED"}});
  const lines before = inventory();
  source file = begin_source(db(), "REGION.CSD", "CICS");
  const auto entry = [&] { return add_construct(file, "ENTRY", "ENTRY"); };
  give(file.file, model.contains, model.CICSTable, "FCT");
  for (const char* name : {"USED", "SPARE"}) {
    // Each of the two DD names gets a dataset of its own name and SHARED. For SPARE that means the
    // dataset SPARE goes with it, while SHARED stays for the user.
    const dbkey dd_name = give(entry(), model.declares, model.FCTDDName, name);
    for (const char* dataset : {name, "SHARED"})
      give(dd_name, model.references, model.Dataset, dataset);
    const dbkey transaction = give(entry(), model.declares, model.CICSTransaction, name);
    for (const char* program : {name, "CALLED"}) {
      give(transaction, model.invokes, model.UnqualifiedProgram, program);
    }
  }
  give(entry(), model.declares, model.UnqualifiedProgram, "LISTED");
  give(entry(), model.declares, model.UnqualifiedBMSMapset, "LISTED");
  give(entry(), model.references, model.Dataset, "LISTED");
  finish_source(file);
  expect_left("REGION.CSD", before,
              {missing("UnqualifiedProgram CALLED"), "FCTDDName USED -references-> Dataset SHARED",
               "FCTDDName USED -references-> Dataset USED", "Dataset USED"});
}

TEST_F(UnloadLanguages, TwoCicsTablesShareWhatBothDeclare) {
  const lines empty = inventory();
  store_region("TWO.CSD");
  const lines before = inventory();
  store_region("ONE.CSD");
  expect_left("ONE.CSD", before, {});
  // The second unload shows that the first one kept no more than TWO.CSD accounts for: with both
  // files gone, the shared records must be gone as well.
  unload("TWO.CSD");
  EXPECT_EQ(inventory(), empty);
}

// ONE.CSD alone declares the DD name and the transaction that a program uses. The table that
// TWO.CSD still holds no longer defines them once ONE.CSD goes, and they go with the program.
TEST_F(UnloadLanguages, ASharedTableLetsGoOfWhatOnlyTheFileThatGoesDeclared) {
  const lines empty = inventory();
  store_region("TWO.CSD");
  source file = begin_source(db(), "ONE.CSD", "CICS");
  // This is the FCT record that TWO.CSD already owns, so the key stays valid for the check after
  // ONE.CSD is unloaded.
  const dbkey table = give(file.file, model.contains, model.CICSTable, "FCT");
  const dbkey dd_name = give(add_construct(file, "FILE", "DEFINE FILE(ONLY1)"), model.declares,
                             model.FCTDDName, "ONLY1");
  give(dd_name, model.references, model.Dataset, "PROD.ONLY1");
  const dbkey transaction = give(add_construct(file, "TRANSACTION", "DEFINE TRANSACTION(TX1)"),
                                 model.declares, model.CICSTransaction, "TX1");
  for (const dbkey entry : {dd_name, transaction}) relate(table, model.defines, entry);
  finish_source(file);
  store_program(
      db(), {.name = "PAY",
             .procedure = {acting(0, "READ ONLY1", {model.reads, model.FCTDDName, "ONLY1"}),
                           acting(0, "START TX1", {model.invokes, model.CICSTransaction, "TX1"})}});
  unload("ONE.CSD");
  // ONLY1 and TX1 still exist at this point because PAY uses them, so the table's links to them
  // must be cut explicitly. They would not disappear along with a deleted record.
  EXPECT_THAT(keys_of(table, model.defines), UnorderedElementsAre("PAYIN", "PAY1"));
  unload("PAY.CBL");
  unload("TWO.CSD");
  EXPECT_EQ(inventory(), empty);
}

// Each file that goes finds things that the file stored before it made, or shares with it.
TEST_F(UnloadLanguages, WhatAnotherFileOwnsOrSharesStays) {
  {
    SCOPED_TRACE("JCL aliases");
    store_procedure(
        db(),
        {.name = "TWO", .steps = {{.name = "B", .program = "&PGM", .dds = {{"IN", {"&Q..A"}}}}}});
    give(record(model.DatasetAlias, "&Q..A"), model.resolvesTo, model.Dataset, "TEST.A");
    // The blocks of this test leave their first file stored, so each takes its own inventory as
    // the starting point. Names must not clash with those that earlier blocks left.
    const lines before = inventory();
    // ONE uses both aliases of TWO and also names TEST.A directly, the dataset to which the alias
    // resolves. Neither the aliases nor the link between alias and dataset may go with it.
    const stored_jcl one = store_procedure(
        db(),
        {.name = "ONE",
         .steps = {
             {.name = "A", .program = "&PGM", .dds = {{"IN", {"&Q..A"}}, {"OUT", {"TEST.A"}}}}}});
    // The member itself gets links to the aliases as well, so they are reached both from the steps
    // and from the procedure.
    relate(one.member, model.executes, record(model.ProgramAlias, "&PGM"));
    relate(one.member, model.references, record(model.DatasetAlias, "&Q..A"));
    expect_left("ONE.PRC", before, {});
  }
  {
    SCOPED_TRACE("DB2 objects that another file creates");
    source other = begin_source(db(), "INDEXES.DDL", "DB2");
    std::vector<dbkey> created;
    for (const char* name : {"T-X", "C-X", "V-S", "T-A", "T-S"}) {
      // The third character selects the type: T-A is an alias, T-X an index, T-S a synonym. The
      // first letter names the table, column or view that TABLES.DDL links to it below, by its
      // position in this list.
      created.push_back(give(add_construct(other, "SQL", "CREATE"), model.creates,
                             name[2] == 'A'   ? model.DB2Alias
                             : name[2] == 'X' ? model.DB2Index
                                              : model.DB2Synonym,
                             name));
    }
    finish_source(other);
    const lines before = inventory();
    source ddl = begin_source(db(), "TABLES.DDL", "DB2");
    const auto statement = [&] { return add_construct(ddl, "SQL", "SQL"); };
    const dbkey table = declare(ddl, statement(), model.DB2Table, model.UnqualifiedDB2Table, "T");
    const dbkey column =
        declare(ddl, statement(), model.DB2Column, model.UnqualifiedDB2Column, "C");
    const dbkey view = declare(ddl, statement(), model.DB2View, model.UnqualifiedDB2View, "V");
    relate(table, model.isKeyedBy, created[0]);
    relate(column, model.isKeyedBy, created[1]);
    relate(view, model.isReferedToBy, created[2]);
    relate(table, model.isRepresentedBy, created[3]);
    relate(table, model.isReferedToBy, created[4]);
    // T-X is now reached twice from this file, as the table's index and from a DROP statement, and
    // still has to stay for INDEXES.DDL, which creates it.
    relate(statement(), model.drops, created[0]);
    finish_source(ddl);
    expect_left("TABLES.DDL", before, {});
  }
  {
    SCOPED_TRACE("DB2 objects that statements of other files read or alter");
    // Not an empty repository but its state when this block starts, with what the blocks above
    // left in it. The last check of the block goes back to it.
    const lines empty = inventory();
    source views = begin_source(db(), "VIEWS.DDL", "DB2");
    const dbkey view = declare(views, add_construct(views, "SQL", "CREATE"), model.DB2View,
                               model.UnqualifiedDB2View, "V");
    give(view, model.isReferedToBy, model.DB2Synonym, "OF-V");
    const dbkey table = declare(views, add_construct(views, "SQL", "CREATE"), model.DB2Table,
                                model.UnqualifiedDB2Table, "T");
    give(table, model.isKeyedBy, model.DB2Index, "OF-T");
    const dbkey column = declare(views, add_construct(views, "SQL", "CREATE"), model.DB2Column,
                                 model.UnqualifiedDB2Column, "C");
    finish_source(views);
    const std::string key = read_record_key(db(), view).value_or("?");
    const lines before = inventory();
    store_program(db(),
                  {.name = "PAY",
                   .procedure = {acting(0, "SELECT", {model.references, model.DB2View, key})}});
    // The view must keep its declared record and its synonym here. Turning it into a plain name is
    // right only when VIEWS.DDL itself goes.
    expect_left("PAY.CBL", before, {});
    source ddl = begin_source(db(), "MORE.DDL", "DB2");
    relate(add_construct(ddl, "SQL", "CREATE"), model.references, view);
    for (const dbkey used : {table, column})
      relate(add_construct(ddl, "SQL", "ALTER"), model.alters, used);
    finish_source(ddl);
    expect_left("MORE.DDL", before, {});
    // With the other users gone, the declaring file has to take the synonym OF-V and the index
    // OF-T with it, which shows that the unloads before it broke no link needed to find them.
    expect_left("VIEWS.DDL", empty, {});
  }
  {
    SCOPED_TRACE("an entry point that another program declares");
    const auto store_entry = [&](const char* name) {
      store_program(
          db(),
          {.name = name,
           .procedure = {acting(0, "ENTRY 'PAYSUB'", {model.declares, model.Entry, "PAYSUB"})}});
    };
    store_entry("SECOND");
    const lines before = inventory();
    store_entry("FIRST");
    // Both programs declare the one PAYSUB record, so unloading FIRST may remove its own link to
    // the entry but not the entry.
    expect_left("FIRST.CBL", before, {});
  }
  {
    SCOPED_TRACE("a parameter that a step of another job passes");
    const auto store_runner = [&](const char* name) {
      const stored_jcl job = store_job(db(), {.name = name, .steps = {{"RUN", "PAYSORT"}}});
      relate(job.objects.at("RUN"), model.passes, record(model.JCLParameter, "PARM='SORT'"));
    };
    store_runner("DAY");
    const lines before = inventory();
    store_runner("NIGHT");
    // Both RUN steps pass the same parameter record, which must stay as long as the step of DAY
    // passes it.
    expect_left("NIGHT.JCL", before, {});
  }
  {
    SCOPED_TRACE("MFS device types of a shared name, and a device type of two names");
    const auto store_format = [&](const char* file_name, const lines& formats) {
      source file = begin_source(db(), file_name, "MFS");
      for (const std::string& format : formats) {
        declare(file, add_construct(file, "FMT", "FMT"), model.MFSDifDof,
                model.UnqualifiedMFSDifDof, format);
      }
      const dbkey field = declare(file, add_construct(file, "DFLD", "DFLD"), model.MFSDfld,
                                  model.UnqualifiedMFSDfld, "NAME");
      relate(field, model.isMappedTo, record(model.MFSDev, "PRINTER"));
      finish_source(file);
    };
    store_format("TWO.MFS", {"FORMAT"});
    give(record(model.UnqualifiedMFSDifDof, "FORMAT"), model.hasDeviceType, model.MFSDev, "3270");
    const lines before = inventory();
    store_format("ONE.MFS", {"FORMAT", "SINGLE"});
    // 3270 also belongs to FORMAT, which TWO.MFS still declares, and must stay. 3290 belongs to
    // SINGLE alone and goes with that name.
    for (const char* device : {"3270", "3290"}) {
      relate(record(model.UnqualifiedMFSDifDof, "SINGLE"), model.hasDeviceType,
             record(model.MFSDev, device));
    }
    expect_left("ONE.MFS", before, {});
  }
}

// Once the file that declares them goes, a program uses them by their twins, which go with it.
TEST_F(UnloadLanguages, AProgramStillUsesWhatTheFileThatDeclaredItHad) {
  const lines empty = inventory();
  std::map<std::string, std::string> keys =
      store_declarations("PAY.DDL", "DB2",
                         {{model.DB2Table, model.UnqualifiedDB2Table, "T"},
                          {model.DB2View, model.UnqualifiedDB2View, "V"},
                          {model.DB2Column, model.UnqualifiedDB2Column, "C"}});
  // W comes from a copybook, so the change from declared view to plain name is tested for a COPY
  // file as well as for DDL. merge skips names that the map already has, so the two files must
  // declare different ones.
  keys.merge(
      store_declarations("DCL.CPY", "COPY", {{model.DB2View, model.UnqualifiedDB2View, "W"}}));
  std::vector<statement> procedure;
  for (const auto& [name, key] : keys) {
    const entity_type_handle type = name == "T"   ? model.DB2Table
                                    : name == "C" ? model.DB2Column
                                                  : model.DB2View;
    procedure.push_back(acting(0, "SELECT " + name, {model.references, type, key}));
  }
  // A second statement on T with another relation: the move to the twin must keep each link's
  // relation, so modifies may not turn into references.
  procedure.push_back(acting(0, "UPDATE T", {model.modifies, model.DB2Table, keys["T"]}));
  const stored_cobol pay = store_program(db(), {.name = "PAY", .procedure = procedure});

  unload("PAY.DDL");
  unload("DCL.CPY");
  for (const char* name : {"T", "V", "C", "W"}) {
    // Before the unload the statement referred to the key read from the declared record. Now it
    // must refer to exactly one record, the twin, whose key is the plain name.
    EXPECT_THAT(keys_of(pay.constructs.at(std::string("SELECT ") + name), model.references),
                ElementsAre(name));
  }
  EXPECT_THAT(keys_of(pay.constructs.at("UPDATE T"), model.modifies), ElementsAre("T"));
  // The program has links of its own besides those of its statements, and they must move to the
  // twins in the same way.
  EXPECT_THAT(keys_of(pay.program, model.references), UnorderedElementsAre("T", "V", "C", "W"));
  EXPECT_THAT(keys_of(pay.program, model.modifies), ElementsAre("T"));
  unload("PAY.CBL");
  EXPECT_EQ(inventory(), empty);
}

// The sample, two files of CICS tables, a DDL file and a copybook whose table, column and view a
// program uses, which also reads the tables' DD name, and the employee copybook loaded as text
// where its placeholder stood.
TEST_F(UnloadLanguages, APortfolioGoesInAnyOrder) {
  const lines empty = inventory();
  const lines files = {"EMPREC.CPY",  "PAYSLIP.CPY", "OLDRATES.CPY", "PAYSET.BMS",
                       "OLDSET.BMS",  "TAXCALC.CBL", "PAYCALC.CBL",  "PAYINQ.CBL",
                       "PAYPROC.PRC", "YEAREND.PRC", "PAYWEEK.JCL",  "ONE.CSD",
                       "TWO.CSD",     "PAY.DDL",     "DCL.CPY",      "PAYSQL.CBL"};
  for (const unsigned seed : {0U, 1U, 5U, 11U, 42U, 2024U}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    store_payroll(db());
    // The sample's programs still include the copybook, so this leaves a placeholder, and the text
    // stored next fills it.
    unload("EMPREC.CPY");
    store_text("EMPREC.CPY", {"01 EMPLOYEE-RECORD."});
    store_region("ONE.CSD");
    store_region("TWO.CSD");
    // The declarations come before the program because its statements need the keys that these
    // calls return.
    const auto ddl = store_declarations("PAY.DDL", "DB2",
                                        {{model.DB2Table, model.UnqualifiedDB2Table, "T"},
                                         {model.DB2Column, model.UnqualifiedDB2Column, "C"}});
    const auto book =
        store_declarations("DCL.CPY", "COPY", {{model.DB2View, model.UnqualifiedDB2View, "V"}});
    store_program(
        db(),
        {.name = "PAYSQL",
         .procedure = {acting(0, "READ PAYIN", {model.reads, model.FCTDDName, "PAYIN"}),
                       acting(0, "SELECT T", {model.references, model.DB2Table, ddl.at("T")}),
                       acting(0, "UPDATE C", {model.modifies, model.DB2Column, ddl.at("C")}),
                       acting(0, "SELECT V", {model.references, model.DB2View, book.at("V")})}});
    lines order = files;
    if (seed == 1) std::ranges::reverse(order);
    if (seed > 1) std::ranges::shuffle(order, std::mt19937(seed));
    for (const std::string& file : order) unload(file);
    // Each round must end where the first began, since the next one stores the same portfolio
    // again.
    EXPECT_EQ(inventory(), empty);
  }
}

// What a program kept of the table, its DD name with the datasets, goes with the program: whether
// a statement or the program itself reads it, and in either order.
TEST_F(UnloadLanguages, TheDDNameThatAProgramKeptGoesWithIt) {
  const lines empty = inventory();
  for (const bool by_statement : {true, false}) {
    for (const bool table_first : {true, false}) {
      SCOPED_TRACE(std::string(by_statement ? "statement" : "program") +
                   (table_first ? ", table first" : ", program first"));
      program text{.name = "PAY"};
      // Stored before the table, the program creates the DD name itself, and the table's entry
      // then finds that record. In the other case the link from the program can be made only after
      // the entry exists.
      if (by_statement) text.procedure = {acting(0, "READ", {model.reads, model.FCTDDName, "IN"})};
      const stored_cobol pay = store_program(db(), text);
      source file = begin_source(db(), "REGION.CSD", "CICS");
      const dbkey dd_name =
          give(add_construct(file, "ENTRY", "ENTRY"), model.declares, model.FCTDDName, "IN");
      give(dd_name, model.references, model.Dataset, "PAY.IN");
      if (!by_statement) relate(pay.program, model.reads, dd_name);
      finish_source(file);
      // With the table first, the DD name and its dataset survive one unload because PAY reads
      // them, and the second must remove them. With the program first, they go with the file that
      // declares them.
      for (const std::string& name :
           table_first ? lines{"REGION.CSD", "PAY.CBL"} : lines{"PAY.CBL", "REGION.CSD"}) {
        unload(name);
      }
      EXPECT_EQ(inventory(), empty);
    }
  }
}

TEST_F(UnloadLanguages, JobSchedules) {
  store_job(db(), {.name = "LOADED"});
  const lines before = inventory();
  source file = begin_source(db(), "WEEK.SCH", "SCHEDULE");
  const dbkey schedule = store_job_schedule(db(), "WEEK").record;
  relate(finish_source(file), model.contains, schedule);
  // LOADED is a stored job and must stay, while UNKNOWN is only a name and goes. Both entries
  // share the two times and the predecessor EARLIER, so a shared record has to go exactly once,
  // after its last user.
  for (const char* job : {"LOADED", "UNKNOWN"}) {
    const dbkey entry = give(schedule, model.defines, model.ScheduleEntry, job);
    give(entry, model.executes, model.UnqualifiedJCLJob, job);
    give(entry, model.startsAt, model.JobTime, "0600");
    give(entry, model.endsAt, model.JobTime, "0700");
    const dbkey predecessor = give(entry, model.hasPredecessor, model.Predecessor, job);
    give(predecessor, model.dependingOn, model.ConditionCode, job);
    give(predecessor, model.hasPredecessor, model.UnqualifiedJCLJob, "EARLIER");
  }
  // The handler for schedules is called directly with a context made by hand, not through unload,
  // so the messages and the soundness of the repository are checked here explicitly.
  unload_context context{.db = db(), .source_file = {file.file}, .file_code = 2};
  unload_schedule_file(context);
  EXPECT_THAT(take_messages(), ::testing::IsEmpty());
  // Equality with the earlier inventory means that the handler also removed the file's own record
  // and the schedule, not just the entries.
  EXPECT_EQ(inventory(), before);
  EXPECT_TRUE(repository.is_sound());
}

}  // namespace
}  // namespace qrx::testing
