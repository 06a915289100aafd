// Whole portfolios taken apart by the programs, in random orders, with text loads and reloads in
// between. Every step leaves the files sound, and the last leaves what a new repository holds.
//
// QRX_ORDER_ROUNDS sets how many orders each portfolio goes through (4 by default), and
// QRX_ORDER_SEED the first seed. A failure names the seed and the steps.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <tuple>

#include "db2_uses.h"
#include "loader/loader_helpers.h"
#include "loader/placeholders.h"
#include "maintenance_fixture.h"
#include "portfolio/cobol.h"
#include "portfolio/jcl.h"
#include "qrxsample/payroll.h"
#include "repository/components.h"
#include "testing/programs.h"

namespace qrx::testing {
namespace {

using namespace portfolio;

// A file that a language loader would store. Its load finds what other files stored by name, so it
// can be loaded again in any state of the others. A null `store` is loaded only with the rest.
struct portfolio_file {
  std::string name;
  std::function<void(cs_handle*)> store;
};

// One test parameter. take_apart calls `store_all` once per round and later stores single files
// again through `files`, so both must describe the same files under the same names.
struct portfolio_case {
  std::string name;
  std::function<void(cs_handle*)> store_all;  // stores all files, in the order of `files`
  std::vector<portfolio_file> files;
  bool unload_undoes_load = true;  // a file that is unloaded at once leaves what was there
};

// GoogleTest finds this overload by argument-dependent lookup and prints the short name where it
// would otherwise dump the bytes of the struct.
void PrintTo(const portfolio_case& portfolio, std::ostream* out) { *out << portfolio.name; }

// Adds the record and links the owner to it in one step. It returns the new end of the link, not
// the owner, so calls can be nested to build a chain such as construct, DD name, dataset.
dbkey give(cs_handle* db, dbkey owner, relation_type_handle relation, entity_type_handle type,
           std::string_view key) {
  const dbkey owned = add_record(db, type, key);
  add_link(db, owner, relation, owned);
  return owned;
}

// Each file needs a non-null `store` here, because calling an empty std::function throws
// std::bad_function_call. `unload_undoes_load` keeps its default of true unless the caller changes
// it afterwards.
portfolio_case with_files(std::string name, std::vector<portfolio_file> files) {
  // The lambda holds its own copy of the list, since the parameter is moved into the result below.
  const auto store_all = [files](cs_handle* db) {
    for (const portfolio_file& file : files) file.store(db);
  };
  return {std::move(name), store_all, std::move(files)};
}

// A program's FD whose record a copybook holds, its 88-level under the copybook's last field, and
// its mnemonic name that a copied statement uses.
portfolio_case copybooks() {
  const auto record = [] { return copybook{"REC", {{1, "REC"}, {5, "STATE"}}}; };
  // Alone, the copybook's statement names what it doesn't declare; expanded in the program, the
  // program's mnemonic name.
  const auto show = [](bool expanded) {
    // The same copybook name stands for two descriptions: show(true) goes into the program PAY,
    // where TOP is linked as a mnemonic name, and show(false) into SHOW.CPY, where TOP is only
    // listed by name.
    return copybook{"SHOW",
                    {},
                    {expanded ? acting(0, "DISPLAY", {model.references, model.MnemonicName, "TOP"})
                              : statement{0, "DISPLAY", "DISPLAY", {}, {"TOP"}}}};
  };
  const auto pay = [=](cs_handle* db) {
    const copybook data = record();
    const copybook statements = show(true);
    // The order of the entries carries meaning. In COBOL an 88-level belongs to the item before
    // it, so DONE has to follow the copied record directly. NAMES declares TOP ahead of the copied
    // DISPLAY that refers to it.
    store_program(db,
                  {.name = "PAY",
                   .files = {{"PAY-FILE", "PAYIN", "REC"}},
                   .data = {copy_data(data), {.level = 88, .name = "DONE", .value = "'Y'"}},
                   .procedure = {acting(0, "NAMES", {model.declares, model.MnemonicName, "TOP"}),
                                 acting(0, "READ PAY-FILE", {model.reads, nullptr, "PAY-FILE"}),
                                 {0, "IF", "IF DONE", {}, {"DONE"}},
                                 copy_statements(statements)}});
  };
  return with_files("Copybooks",
                    {{"REC.CPY", [=](cs_handle* db) { store_copybook(db, record()); }},
                     {"SHOW.CPY", [=](cs_handle* db) { store_copybook(db, show(false)); }},
                     {"PAY.CBL", pay}});
}

// Tables, a column and views, and what other files create for them, alter or drop; a program uses
// some of them.
portfolio_case ddl_files() {
  const auto tables = [](cs_handle* db) {
    source file = begin_source(db, "TABLES.DDL", "DB2");
    // Each statement becomes a construct of its own in the file, and its key serves as the start
    // of the links that say what the statement creates, alters, drops or refers to.
    const auto statement = [&](std::string_view text) { return add_construct(file, "SQL", text); };
    const dbkey table =
        declare(file, statement("CREATE TABLE T"), model.DB2Table, model.UnqualifiedDB2Table, "T");
    give(db, table, model.isOwnedBy, model.DB2Owner, "ADM");
    const dbkey column =
        declare(file, statement("C CHAR(8)"), model.DB2Column, model.UnqualifiedDB2Column, "C");
    // This is the key of the statement, not of the view. The synonym V-S hangs on the view that
    // `declare` returns, while the reference to the table starts at the statement.
    const dbkey view = statement("CREATE VIEW V AS SELECT C FROM T");
    add_link(db, declare(file, view, model.DB2View, model.UnqualifiedDB2View, "V"),
             model.isReferedToBy, add_record(db, model.DB2Synonym, "V-S"));
    add_link(db, view, model.references, table);
    // Only the first element spells out std::tuple; the others are converted to the type deduced
    // from it. In each row the relation is the one that leads from the table to the created
    // object.
    for (const auto& [text, type, relation, name] :
         {std::tuple{"CREATE INDEX T-OWN ON T", model.DB2Index, model.isKeyedBy, "T-OWN"},
          {"CREATE ALIAS T-A FOR T", model.DB2Alias, model.isRepresentedBy, "T-A"},
          {"CREATE SYNONYM T-S FOR T", model.DB2Synonym, model.isReferedToBy, "T-S"}}) {
      // Two links lead to the same record: the statement creates it, and the table points to it.
      // For the first row, the statement creates T-OWN and T is keyed by T-OWN.
      add_link(db, table, relation, give(db, statement(text), model.creates, type, name));
    }
    // Made by INDEXES.DDL, if that is loaded.
    if (const dbkey index = cs_find(db, model.DB2Index, "T-X")) {
      add_link(db, table, model.isKeyedBy, index);
    }
    // The column has the same arrangement with C-X. If INDEXES.DDL is absent, cs_find gives a null
    // key and the link is left for that file to make.
    if (const dbkey index = cs_find(db, model.DB2Index, "C-X")) {
      add_link(db, column, model.isKeyedBy, index);
    }
    finish_source(file);
  };
  const auto indexes = [](cs_handle* db) {
    source file = begin_source(db, "INDEXES.DDL", "DB2");
    const auto statement = [&](std::string_view text) { return add_construct(file, "SQL", text); };
    for (const auto& [text, twin_type, on, name] :
         {std::tuple{"CREATE INDEX T-X ON T", model.UnqualifiedDB2Table, "T", "T-X"},
          {"CREATE INDEX C-X ON T(C)", model.UnqualifiedDB2Column, "C", "C-X"}}) {
      // The index is recorded whether or not its table is known, so this file can be loaded before
      // TABLES.DDL, which then looks for T-X and C-X by name.
      const dbkey index = give(db, statement(text), model.creates, model.DB2Index, name);
      // TABLES.DDL makes the link if it is loaded later.
      if (const dbkey object = declared_db2_object(db, twin_type, on)) {
        add_link(db, object, model.isKeyedBy, index);
      }
    }
    // T-OWN is created in TABLES.DDL, so two files name one index. Adding the record by name,
    // without looking for it first, lets the DROP load in either order.
    give(db, statement("DROP INDEX T-OWN"), model.drops, model.DB2Index, "T-OWN");
    finish_source(file);
  };
  const auto more = [](cs_handle* db) {
    source file = begin_source(db, "MORE.DDL", "DB2");
    const auto statement = [&](std::string_view text) { return add_construct(file, "SQL", text); };
    // T, C and V are declared in TABLES.DDL and reached here by their unqualified names, so
    // unloading either file has to respect what the other one still uses.
    add_link(db, statement("ALTER TABLE T"), model.alters,
             db2_object(db, model.UnqualifiedDB2Table, "T"));
    add_link(db, statement("ALTER TABLE T ALTER C"), model.alters,
             db2_object(db, model.UnqualifiedDB2Column, "C"));
    const dbkey view = statement("CREATE VIEW W AS SELECT * FROM V");
    declare(file, view, model.DB2View, model.UnqualifiedDB2View, "W");
    add_link(db, view, model.references, db2_object(db, model.UnqualifiedDB2View, "V"));
    // No file of this portfolio creates OLD, so this DROP is the only statement that names it.
    give(db, statement("DROP VIEW OLD"), model.drops, model.UnqualifiedDB2View, "OLD");
    finish_source(file);
  };
  // Uses objects from two files: T, C and V from TABLES.DDL, and W from MORE.DDL. C is modified
  // and the others are only referred to.
  const auto program = [](cs_handle* db) {
    store_program(
        db,
        {.name = "PAYSQL",
         .procedure = {
             acting(0, "SELECT T", db2_use(db, model.references, model.UnqualifiedDB2Table, "T")),
             acting(0, "UPDATE C", db2_use(db, model.modifies, model.UnqualifiedDB2Column, "C")),
             acting(0, "SELECT V", db2_use(db, model.references, model.UnqualifiedDB2View, "V")),
             acting(0, "SELECT W", db2_use(db, model.references, model.UnqualifiedDB2View, "W"))}});
  };
  return with_files("DdlFiles", {{"TABLES.DDL", tables},
                                 {"INDEXES.DDL", indexes},
                                 {"MORE.DDL", more},
                                 {"PAYSQL.CBL", program}});
}

// Both files declare the table FCT, the DD name PAYIN and the transaction PAY1, and list the
// program LISTED. ONE.CSD alone declares the DD name ONLY1 and the transaction TX1, which a program
// uses.
portfolio_case cics_tables() {
  const auto region = [](std::string name, bool first) {
    return [name, first](cs_handle* db) {
      source file = begin_source(db, name, "CICS");
      // Both files give the same key FCT, so the table and the entries they have in common must
      // survive until the second of the two is unloaded.
      const dbkey table = give(db, file.file, model.contains, model.CICSTable, "FCT");
      const auto entry = [&](std::string_view text) { return add_construct(file, "ENTRY", text); };
      for (const char* dd_name : {"PAYIN", "ONLY1"}) {
        // The first letter picks out the entries that only ONE.CSD has. With `first` false, ONLY1
        // is skipped here and TX1 in the loop below, which leaves PAYIN and PAY1 for TWO.CSD.
        if (!first && dd_name[0] == 'O') continue;
        // The DD name gets three links: from its entry, to its dataset, and from the table. For
        // PAYIN the dataset is PROD.PAYIN, which both files name.
        const dbkey declared =
            give(db, entry("DEFINE FILE"), model.declares, model.FCTDDName, dd_name);
        give(db, declared, model.references, model.Dataset, std::string("PROD.") + dd_name);
        add_link(db, table, model.defines, declared);
      }
      for (const char* transaction : {"PAY1", "TX1"}) {
        if (!first && transaction[0] == 'T') continue;
        const dbkey declared = give(db, entry("DEFINE TRANSACTION"), model.declares,
                                    model.CICSTransaction, transaction);
        // No file of this portfolio stores PAYPGM, so the transactions of both files lead to one
        // program that is marked as missing.
        add_link(db, declared, model.invokes,
                 store_marked_missing(db, model.UnqualifiedProgram, "PAYPGM"));
        add_link(db, table, model.defines, declared);
      }
      give(db, entry("DEFINE PROGRAM"), model.declares, model.UnqualifiedProgram, "LISTED");
      finish_source(file);
    };
  };
  const auto program = [](cs_handle* db) {
    // PAYIN is declared by both CSD files, but ONLY1 and TX1 only by ONE.CSD. Unloading ONE.CSD
    // while this program is loaded therefore leaves two names that only the program still uses.
    store_program(
        db, {.name = "PAYCICS",
             .procedure = {acting(0, "READ PAYIN", {model.reads, model.FCTDDName, "PAYIN"}),
                           acting(0, "READ ONLY1", {model.reads, model.FCTDDName, "ONLY1"}),
                           acting(0, "START TX1", {model.invokes, model.CICSTransaction, "TX1"})}});
  };
  return with_files("CicsTables", {{"ONE.CSD", region("ONE.CSD", true)},
                                   {"TWO.CSD", region("TWO.CSD", false)},
                                   {"PAYCICS.CBL", program}});
}

// The DD name of a file that two programs read stays with them.
portfolio_case kept_dd_name() {
  const auto region = [](cs_handle* db) {
    source file = begin_source(db, "REGION.CSD", "CICS");
    give(db, file.file, model.contains, model.CICSTable, "FCT");
    // The inner call declares the DD name IN and returns its key, from which the outer call links
    // the dataset PAY.IN. The programs name IN but not the dataset.
    give(db,
         give(db, add_construct(file, "ENTRY", "DEFINE FILE(IN)"), model.declares, model.FCTDDName,
              "IN"),
         model.references, model.Dataset, "PAY.IN");
    finish_source(file);
  };
  // Two readers that differ only in name let the DD name be tested with one user left as well as
  // with two.
  const auto reader = [](std::string name) {
    return [name](cs_handle* db) {
      store_program(db,
                    {.name = name,
                     .procedure = {acting(0, "READ IN", {model.reads, model.FCTDDName, "IN"})}});
    };
  };
  return with_files(
      "KeptDdName",
      {{"REGION.CSD", region}, {"PAY.CBL", reader("PAY")}, {"SUM.CBL", reader("SUM")}});
}

// Formats of two files share a name and a device type, and their fields a device.
portfolio_case mfs_files() {
  const auto screens = [](std::string name, std::vector<std::string> formats) {
    return [name, formats](cs_handle* db) {
      source file = begin_source(db, name, "MFS");
      const auto statement = [&](std::string_view text) {
        return add_construct(file, "MFS", text);
      };
      // The message name takes the first letter of the file, MSGO for ONE.MFS and MSGT for
      // TWO.MFS, so messages are not shared, while the field name NAME below is the same in both
      // files.
      declare(file, statement("MSG"), model.MFSMidMod, model.UnqualifiedMFSMidMod,
              "MSG" + name.substr(0, 1));
      declare(file, statement("MFLD"), model.MFSMfld, model.UnqualifiedMFSMfld, "NAME");
      for (const std::string& format : formats) {
        declare(file, statement("FMT"), model.MFSDifDof, model.UnqualifiedMFSDifDof, format);
        // The device type hangs on the unqualified format name and not on the format that was
        // declared. For FMTA both files thus make the same link, and unloading one must not take
        // it from the other.
        add_link(db, add_record(db, model.UnqualifiedMFSDifDof, format), model.hasDeviceType,
                 add_record(db, model.MFSDev, "3270"));
      }
      const dbkey field =
          declare(file, statement("DFLD"), model.MFSDfld, model.UnqualifiedMFSDfld, "NAME");
      // Here the link starts at the declared field, so each file has its own link to the shared
      // device PRINTER.
      add_link(db, field, model.isMappedTo, add_record(db, model.MFSDev, "PRINTER"));
      add_link(db, statement("DFLD 'TITLE'"), model.references, store_literal(db, "'TITLE'"));
      finish_source(file);
    };
  };
  return with_files("MfsFiles", {{"ONE.MFS", screens("ONE.MFS", {"FMTA"})},
                                 {"TWO.MFS", screens("TWO.MFS", {"FMTA", "FMTB"})}});
}

// Two procedures spell a dataset and a program the same way, and two jobs pass the same parameter
// to a program that is loaded.
portfolio_case jcl_aliases() {
  const auto procedure = [](std::string name, bool first) {
    return [name, first](cs_handle* db) {
      std::vector<dd_statement> dds = {{"IN", {"&Q..A"}}};
      // Only ONE names TEST.A directly; both procedures also reach it through the alias &Q..A. The
      // dataset thus has a direct use and a resolved one, which can go at different times.
      if (first) dds.push_back({"OUT", {"TEST.A"}});
      const stored_jcl stored = store_procedure(
          db, {.name = name, .steps = {{.name = "A", .program = "&PGM", .dds = dds}}});
      // The resolutions are added by hand after the procedure is stored. Both procedures add the
      // same two, &Q..A to TEST.A and &PGM to GUESS, so they belong to neither file alone.
      add_link(db, add_record(db, model.DatasetAlias, "&Q..A"), model.resolvesTo,
               add_record(db, model.Dataset, "TEST.A"));
      add_link(db, add_record(db, model.ProgramAlias, "&PGM"), model.resolvesTo,
               add_record(db, model.UnqualifiedProgram, "GUESS"));
      if (first) {
        // In ONE the member itself also refers to the alias, in addition to the step that uses it.
        add_link(db, stored.member, model.references, add_record(db, model.DatasetAlias, "&Q..A"));
      }
    };
  };
  const auto job = [](std::string name, std::string runs) {
    return [name, runs](cs_handle* db) {
      const stored_jcl stored = store_job(db, {.name = name,
                                               .steps = {{.name = "RUN", .program = "PAYSORT"},
                                                         {.name = "ALL", .procedure = runs}}});
      // `objects` is looked up by step name, so RUN must match the name of the step above. Both
      // jobs link to the same parameter record.
      add_link(db, stored.objects.at("RUN"), model.passes,
               add_record(db, model.JCLParameter, "PARM='SORT'"));
    };
  };
  return with_files("JclAliases",
                    {{"PAYSORT.CBL", [](cs_handle* db) { store_program(db, {.name = "PAYSORT"}); }},
                     {"ONE.PRC", procedure("ONE", true)},
                     {"TWO.PRC", procedure("TWO", false)},
                     {"DAY.JCL", job("DAY", "ONE")},
                     {"NIGHT.JCL", job("NIGHT", "TWO")}});
}

// The copybook declares the columns that two programs use.
portfolio_case copybook_column() {
  const auto declare_columns = [](cs_handle* db) {
    source book = begin_source(db, "DCL.CPY", "COPY");
    merge_copybook_placeholder(db, "DCL", book.file);
    const dbkey table = add_construct(book, "SQL", "EXEC SQL DECLARE T TABLE");
    // PAY is the column that both programs use. SPARE has no user in this portfolio, so nothing
    // but the copybook keeps it.
    for (const char* name : {"PAY", "SPARE"}) {
      declare(book, table, model.DB2Column, model.UnqualifiedDB2Column, name);
    }
    finish_source(book);
  };
  const auto user = [](std::string name, bool modifies) {
    return [name, modifies](cs_handle* db) {
      // The statement text is the same for both programs; the relation alone makes PAYDB a
      // modifier of the column and REPORT a reader.
      const relation_type_handle relation = modifies ? model.modifies : model.references;
      const copybook declarations{"DCL"};
      store_program(
          db, {.name = name,
               .data = {copy_data(declarations)},
               .procedure = {acting(0, "EXEC SQL UPDATE T",
                                    db2_use(db, relation, model.UnqualifiedDB2Column, "PAY"))}});
    };
  };
  portfolio_case portfolio = with_files("CopybookColumn", {{"DCL.CPY", declare_columns},
                                                           {"PAYDB.CBL", user("PAYDB", true)},
                                                           {"REPORT.CBL", user("REPORT", false)}});
  // A column that outlives its copybook for a program goes with the next program that uses it.
  portfolio.unload_undoes_load = false;
  return portfolio;
}

// P1 declares a table and a view, which P2 uses.
portfolio_case declared_tables() {
  const auto declarer = [](cs_handle* db) {
    // P1 declares EMP through `defines` and V through `declares`, and then refers to EMP itself,
    // so a table can be both declared and used by the program being unloaded.
    store_program(
        db, {.name = "P1",
             .procedure = {
                 acting(0, "EXEC SQL DECLARE EMP TABLE", {model.defines, model.DB2Table, "EMP"}),
                 acting(0, "EXEC SQL DECLARE V VIEW", {model.declares, model.DB2View, "V"}),
                 acting(0, "EXEC SQL SELECT EMP", {model.references, model.DB2Table, "EMP"})}});
    // This has to follow store_program, which makes the table and view that cs_find looks for. It
    // ties them to the unqualified names through which P2 uses them.
    add_instance(db, model.UnqualifiedDB2Table, "EMP", cs_find(db, model.DB2Table, "EMP"));
    add_instance(db, model.UnqualifiedDB2View, "V", cs_find(db, model.DB2View, "V"));
  };
  const auto user = [](cs_handle* db) {
    store_program(
        db, {.name = "P2",
             .procedure = {acting(0, "EXEC SQL SELECT EMP",
                                  db2_use(db, model.references, model.UnqualifiedDB2Table, "EMP")),
                           acting(0, "EXEC SQL UPDATE EMP",
                                  db2_use(db, model.modifies, model.UnqualifiedDB2Table, "EMP")),
                           acting(0, "EXEC SQL SELECT V",
                                  db2_use(db, model.references, model.UnqualifiedDB2View, "V"))}});
  };
  return with_files("DeclaredTables", {{"P1.CBL", declarer}, {"P2.CBL", user}});
}

// A copybook of statements that call, send and read; one that copies another; and two that
// declare tables, EMP over `defines` and DEPT over `declares`. The program copies all but the
// innermost.
portfolio_case copied_statements() {
  // ONLYCB is called from this copybook alone, whereas the program PAYQ also calls BOTH in a
  // statement of its own. One call target thus depends on the copied text and the other does not.
  const auto calls = [] {
    return copybook{"PCB2",
                    {},
                    {call(0, "ONLYCB"), call(0, "BOTH"),
                     acting(0, "SEND MAPQ", {model.sends, model.UnqualifiedBMSMap, "MAPQ"}),
                     acting(0, "READ QDD", {model.reads, model.FCTDDName, "QDD"})}};
  };
  const auto inner = [] { return copybook{"REC", {{1, "R1"}}}; };
  // The record comes from the caller, which keeps it alive beyond the copybook returned here. A
  // record made inside this lambda would end with it.
  const auto nested = [](const copybook& record) {
    return copybook{"NEST2", {{1, "N1"}, copy_data(record)}};
  };
  // The model's handles are valid only once the repository is open.
  const auto table = [](const char* name) {
    const relation_type_handle declaration = name[0] == 'E' ? model.defines : model.declares;
    return copybook{std::string("DCL") + name,
                    {},
                    {acting(0, std::string("EXEC SQL DECLARE ") + name + " TABLE",
                            {declaration, model.DB2Table, name})}};
  };
  // The lambda keeps the pointer and not the text, so `name` must outlive the portfolio. The
  // callers pass string literals, which do.
  const auto store_table = [=](const char* name) {
    return [=](cs_handle* db) {
      store_copybook(db, table(name));
      add_instance(db, model.UnqualifiedDB2Table, name, cs_find(db, model.DB2Table, name));
    };
  };
  // PAYQ uses EMP and DEPT by their unqualified names after copying their declarations, so it is
  // both a place where the copied text is expanded and a user of the tables.
  const auto program = [=](cs_handle* db) {
    const copybook record = inner();
    store_program(
        db,
        {.name = "PAYQ",
         .data = {copy_data(nested(record))},
         .procedure = {call(0, "BOTH"), copy_statements(calls()), copy_statements(table("EMP")),
                       copy_statements(table("DEPT")),
                       acting(0, "EXEC SQL SELECT EMP",
                              db2_use(db, model.references, model.UnqualifiedDB2Table, "EMP")),
                       acting(0, "EXEC SQL SELECT DEPT",
                              db2_use(db, model.references, model.UnqualifiedDB2Table, "DEPT"))}});
  };
  return with_files("CopiedStatements",
                    {{"PCB2.CPY", [=](cs_handle* db) { store_copybook(db, calls()); }},
                     {"REC.CPY", [=](cs_handle* db) { store_copybook(db, inner()); }},
                     {"NEST2.CPY",
                      [=](cs_handle* db) {
                        const copybook record = inner();
                        store_copybook(db, nested(record));
                      }},
                     {"DCLEMP.CPY", store_table("EMP")},
                     {"DCLDEPT.CPY", store_table("DEPT")},
                     {"PAYQ.CBL", program}});
}

// Built without with_files, because most of the files have no `store` and store_payroll loads them
// together. EMPREC.CPY is the only one that take_apart can store again.
portfolio_case sample() {
  // The null `store` keeps the file out of `unloaded` in take_apart. After it is unloaded, its
  // name can return only as a text load in place of a placeholder.
  const auto stored_alone = [](const char* name) { return portfolio_file{name, nullptr}; };
  return {"Sample",
          store_payroll,
          {{"EMPREC.CPY", [](cs_handle* db) { store_copybook(db, employee_copybook()); }},
           stored_alone("PAYSLIP.CPY"),
           stored_alone("OLDRATES.CPY"),
           stored_alone("PAYSET.BMS"),
           stored_alone("OLDSET.BMS"),
           stored_alone("TAXCALC.CBL"),
           stored_alone("PAYCALC.CBL"),
           stored_alone("PAYINQ.CBL"),
           stored_alone("PAYPROC.PRC"),
           stored_alone("YEAREND.PRC"),
           stored_alone("PAYWEEK.JCL")}};
}

// A variable that is unset or empty gives the default. std::atoi turns text without a leading
// number into 0.
int number_from(const char* variable, int by_default) {
  const char* given = std::getenv(variable);
  return given != nullptr && *given != '\0' ? std::atoi(given) : by_default;
}

// Drives one portfolio through random steps. Each choice is drawn from `chance_`, which take_apart
// seeds, and `steps_` collects what was done for the failure messages. Checks use EXPECT, so a
// failed step returns normally and the loops stop by asking HasFailure.
class UnloadOrders : public maintenance_test, public ::testing::WithParamInterface<portfolio_case> {
 protected:
  // Both ends are included. The standard leaves the algorithm of the distribution open, so a seed
  // may give another order with another standard library.
  int chance_between(int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(chance_);
  }

  // `from` must not be empty, or the range would be 0 to -1; the callers check this first. The
  // element is copied before erase invalidates the iterator.
  template <typename T>
  T take_any(std::vector<T>& from) {
    const auto at = from.begin() + chance_between(0, static_cast<int>(from.size()) - 1);
    T taken = *at;
    from.erase(at);
    return taken;
  }

  // Runs a program, which must succeed without an error, and checks the files.
  void run(const lines& command) {
    // Noted before the program runs, so that a failure names the step that caused it. Only the
    // program and its last argument are kept, as in " qrxunld PAY.CBL;".
    steps_ += " " + command[0] + " " + command.back() + ";";
    // The program opens the files itself, so the test lets go of them first. A handle obtained
    // earlier must not be used after this; callers ask db() again.
    repository.close();
    const run_result result = run_program(command);
    EXPECT_EQ(result.status, 0) << steps_ << "\n" << result.output;
    EXPECT_THAT(result.output, ::testing::Not(::testing::HasSubstr("ERROR"))) << steps_;
    EXPECT_TRUE(repository.is_sound()) << steps_;
  }

  // Either program may do any unload, at even odds. The checks in take_apart do not ask which one
  // ran, so both must leave the same inventory.
  void unload_by_a_program(const std::string& name) {
    if (chance_between(0, 1) == 0) {
      run({"qrxunld", "-T", "NOTAG", name});
    } else {
      run({"qrxdel", "-r", "tdx", "-u", "koltrib", "-p", "secret", name});
    }
  }

  // The names of the placeholders of files.
  lines missing_files() {
    lines names;
    // The mark is linked to missing components of several kinds, for example programs such as
    // PAYPGM, so the loop keeps only source files.
    for (const dbkey record : related(db(), missing_component_mark(db()), model.are)) {
      const std::optional<cs_record> found = read_record(db(), record);
      if (found && found->type == model.SourceFile) names.push_back(found->name);
    }
    return names;
  }

  // A new file, or a file where a placeholder stands, of a type that some handler unloads.
  std::string load_text() {
    // The number goes up even if a placeholder's name is used in the end, so NOTE names may skip
    // numbers but do not repeat within a test.
    lines names = missing_files();
    std::string name = "NOTE" + std::to_string(++texts_) + ".TXT";
    // If there are placeholders, two draws in three (1 or 2 out of 0 to 2) load the text under the
    // name of one of them. Only those names go into `in_place_`.
    if (!names.empty() && chance_between(0, 2) > 0) {
      name = take_any(names);
      in_place_.push_back(name);
    }
    static const lines types = {"TEXT", "COPY", "JCL", "DB2", "CICS"};
    // The bounds 0 to 4 match the five types above and must change with the list.
    const std::string& type = types[static_cast<std::size_t>(chance_between(0, 4))];
    write_file(name, "01 A-RECORD.\r\n   05 A-FIELD PIC X.\r\n");
    // `run` notes only the program and the last argument, so the type is added here. A step then
    // reads " JCL qrxcic ./NOTE1.TXT;".
    steps_ += " " + type;
    // The program gets a path, but the caller gets the bare name, under which the file is unloaded
    // later.
    run({"qrxcic", "-T", type, "./" + name});
    return name;
  }

  void store(const portfolio_file& file) {
    steps_ += " store " + file.name + ";";
    file.store(db());
    EXPECT_THAT(take_messages(), ::testing::IsEmpty()) << steps_;
    EXPECT_TRUE(repository.is_sound()) << steps_;
  }

  // Loads the whole portfolio and then takes random steps until nothing is loaded. `loaded` holds
  // names, including those of text files, and `unloaded` points to files that can be stored again.
  // The pointers stay valid because `portfolio` is const and outlives the round.
  void take_apart(const portfolio_case& portfolio, unsigned seed) {
    chance_.seed(seed);
    steps_ = "seed " + std::to_string(seed) + ":";
    in_place_.clear();
    // The state to return to is taken from the repository before loading, so each round relies on
    // the previous one having ended clean.
    const lines empty = inventory();
    portfolio.store_all(db());
    EXPECT_TRUE(repository.is_sound());
    lines loaded;
    for (const portfolio_file& file : portfolio.files) loaded.push_back(file.name);
    std::vector<const portfolio_file*> unloaded;
    for (int step = 0; !loaded.empty() && !HasFailure(); ++step) {
      // Rolls 0 and 1 store a file again, 2 and 3 load a text, and 4 to 9 unload. If no file can
      // be stored again, 0 and 1 fall through to the text load, which then has four chances in
      // ten.
      const int roll = chance_between(0, 9);
      // This bounds the loop. A portfolio of 3 files may add during steps 0 to 5; from step 6 on
      // each step unloads one file, so `loaded` must run empty.
      const bool may_add = step < 2 * static_cast<int>(portfolio.files.size());
      std::erase_if(unloaded, [&](const portfolio_file* file) {
        return std::ranges::count(loaded, file->name) > 0;  // loaded as text meanwhile
      });
      // The builder would expand a copybook from its description, not from the text in its place.
      if (may_add && roll < 2 && !unloaded.empty() && in_place_.empty()) {
        const portfolio_file* file = take_any(unloaded);
        const lines before = inventory();
        store(*file);
        // If unloading does not undo loading, the file just stays loaded and no draw is made.
        // Otherwise half of the reloads stay and half are unloaded at once and compared.
        if (!portfolio.unload_undoes_load || chance_between(0, 1) == 0) {
          loaded.push_back(file->name);
          continue;
        }
        // Unloaded at once, the file leaves what was there.
        unload_by_a_program(file->name);
        EXPECT_EQ(inventory(), before) << steps_;
        // take_any removed the file from the list, so it is put back as a candidate for a later
        // reload.
        unloaded.push_back(file);
      } else if (may_add && roll < 4) {
        const std::string name = load_text();
        // A name must stand in `loaded` once only, or a later step would try to unload a file that
        // is already gone.
        if (std::ranges::count(loaded, name) == 0) loaded.push_back(name);
      } else {
        const std::string name = take_any(loaded);
        unload_by_a_program(name);
        // Does nothing for a name that was not a text in place of a placeholder. Once the last
        // such text is gone, files may be stored again.
        std::erase(in_place_, name);
        for (const portfolio_file& file : portfolio.files) {
          // This also applies if what was unloaded was a text under the file's name: the file was
          // dropped from the list when the text came, and returns here.
          if (file.name == name && file.store) unloaded.push_back(&file);
        }
      }
    }
    // After a failure the loop may stop with files still loaded, and comparing would only add a
    // second, misleading message.
    if (!HasFailure()) {
      EXPECT_EQ(inventory(), empty) << steps_;
    }
  }

  std::mt19937 chance_;
  std::string steps_;
  lines in_place_;  // text files loaded where placeholders stood
  // Not reset between rounds, unlike the other state.
  int texts_ = 0;
};

TEST_P(UnloadOrders, EndInANewRepository) {
  const int rounds = number_from("QRX_ORDER_ROUNDS", 4);
  const int first = number_from("QRX_ORDER_SEED", 1);
  // With the defaults the seeds are 1, 2, 3 and 4. To repeat one failing order, set the first seed
  // to the one in the message and the rounds to 1.
  for (int seed = first; seed < first + rounds && !HasFailure(); ++seed) {
    take_apart(GetParam(), static_cast<unsigned>(seed));
  }
}

// The portfolios are built before any test runs, so their builders may use the model's handles
// only inside the lambdas that store files. The portfolio names become part of the test names, so
// they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Portfolios, UnloadOrders,
                         ::testing::Values(sample(), copybooks(), ddl_files(), cics_tables(),
                                           kept_dd_name(), mfs_files(), jcl_aliases(),
                                           copybook_column(), declared_tables(),
                                           copied_statements()),
                         [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace qrx::testing
