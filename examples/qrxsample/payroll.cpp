/*
 * Describes a small payroll portfolio as data and hands it to the store functions for copybooks,
 * programs, mapsets, procedures and jobs. `store_payroll` builds one set of copybooks and lends it
 * to the program builders, so that a program's data and the stored copybooks come from the same
 * description. The parts refer to each other by name. Nothing is returned on failure; a caller
 * reads `kr_max_severity`.
 */
#include "qrxsample/payroll.h"

#include "portfolio/bms.h"
#include "portfolio/cobol.h"
#include "portfolio/jcl.h"
#include "repository/component_model.h"

namespace qrx::portfolio {
namespace {

const auto& model = component_schema;

struct payroll_copybooks {
  // The items fill the record without a gap: 6 + 30 = 36, then 37, 42 and 42 + 8 = 50. A level 88
  // takes no storage; it names a value of the item before it, here EMP-STATUS.
  copybook employee{"EMPREC",
                    {{1, "EMPLOYEE-RECORD", 0, 50},
                     {5, "EMP-NUMBER", 0, 6},
                     {5, "EMP-NAME", 6, 30},
                     {5, "EMP-STATUS", 36, 1},
                     {.level = 88, .name = "EMP-ACTIVE", .value = "'A'"},
                     {5, "EMP-HOURS", 37, 5},
                     {5, "EMP-RATE", 42, 8}}};
  // Offsets start at 100, past the employee record's 0 to 49, since PAYCALC copies both records.
  // The last item ends at 116 + 10 = 126, which is 100 + 26.
  copybook payslip{"PAYSLIP",
                   {{1, "PAYSLIP-RECORD", 100, 26},
                    {5, "SLIP-NUMBER", 100, 6},
                    {5, "SLIP-GROSS", 106, 10},
                    {5, "SLIP-TAX", 116, 10}}};
  copybook old_rates{"OLDRATES", {{1, "OLD-RATE-TABLE", 0, 120}}};  // nothing includes it
  copybook tax_table{"TAXTABLE"};                                   // never stored
};

program calculation(const payroll_copybooks& books) {
  // A statement's leading number is its nesting: the PERFORM at 1 belongs to the IF, and the CALL
  // at 0 comes after it. Nothing performs ADD-BONUS, and STOP RUN keeps control from falling
  // through to it. The `dead` marks there and on WS-BONUS are set by hand, so they must change
  // with the statements.
  return {.name = "PAYCALC",
          .files = {{"EMPLOYEE-FILE", "EMPIN", "EMPLOYEE-RECORD"},
                    {"PAYSLIP-FILE", "SLIPOUT", "PAYSLIP-RECORD"}},
          .data = {copy_data(books.employee),
                   copy_data(books.payslip),
                   {1, "WS-GROSS", 200, 10},
                   {.name = "WS-BONUS", .offset = 210, .length = 10, .dead = true}},
          .procedure = {
              paragraph("MAIN-LINE"),
              acting(0, "OPEN INPUT EMPLOYEE-FILE", {model.opensInput, nullptr, "EMPLOYEE-FILE"}),
              acting(0, "OPEN OUTPUT PAYSLIP-FILE", {model.opensOutput, nullptr, "PAYSLIP-FILE"}),
              acting(0, "READ EMPLOYEE-FILE", {model.reads, nullptr, "EMPLOYEE-FILE"}),
              {0, "IF", "IF EMP-ACTIVE", {}, {"EMP-ACTIVE"}},
              perform(1, "PAY-EMPLOYEE"),
              call(0, "AUDITLOG"),
              stop_run(),
              paragraph("PAY-EMPLOYEE"),
              {0,
               "COMPUTE",
               "COMPUTE WS-GROSS = EMP-HOURS * EMP-RATE",
               {"WS-GROSS"},
               {"EMP-HOURS", "EMP-RATE"}},
              move(0, "EMP-NUMBER", "SLIP-NUMBER"),
              move(0, "WS-GROSS", "SLIP-GROSS"),
              call(0, "TAXCALC"),
              acting(0, "WRITE PAYSLIP-RECORD", {model.updates, nullptr, "PAYSLIP-FILE"}),
              dead(paragraph("ADD-BONUS")),
              dead(move(0, "0", "WS-BONUS")),
          }};
}

// Its names from the missing copybook are unresolved.
program tax_calculation(const payroll_copybooks& books) {
  return {.name = "TAXCALC",
          .data = {copy_data(books.payslip), copy_data(books.tax_table)},
          .procedure = {
              paragraph("FIND-TAX"),
              {0, "IF", "IF SLIP-GROSS > TAX-FREE-PAY", {}, {"SLIP-GROSS", "TAX-FREE-PAY"}},
              {1,
               "COMPUTE",
               "COMPUTE SLIP-TAX = SLIP-GROSS * TAX-RATE",
               {"SLIP-TAX"},
               {"SLIP-GROSS", "TAX-RATE"}},
              {0, "ELSE", "ELSE"},
              move(1, "0", "SLIP-TAX"),
              {0, "STOP", "GOBACK."},
          }};
}

program inquiry(const payroll_copybooks& books) {
  // EMPMAP is a map of PAYSET, but no mapset stored here has a HELPMAP. NAMEO is the output side
  // of the map field NAME, as BMS names it.
  return {.name = "PAYINQ",
          .data = {copy_data(books.employee)},
          .procedure = {
              paragraph("SHOW-EMPLOYEE"),
              acting(0, "EXEC CICS RECEIVE MAP('EMPMAP')",
                     {model.receives, model.UnqualifiedBMSMap, "EMPMAP"}),
              move(0, "EMP-NAME", "NAMEO"),
              acting(0, "EXEC CICS SEND MAP('EMPMAP')",
                     {model.sends, model.UnqualifiedBMSMap, "EMPMAP"}),
              acting(0, "EXEC CICS SEND MAP('HELPMAP')",
                     {model.sends, model.UnqualifiedBMSMap, "HELPMAP"}),
              {0, "STOP", "GOBACK."},
          }};
}

void store_jobs(cs_handle* db) {
  // The first period after &HLQ ends the symbol and the second stays, so EMPIN is
  // TEST.EMPLOYEE.MASTER by default and PROD.EMPLOYEE.MASTER when PAYWEEK sets HLQ. The names
  // EMPIN and SLIPOUT have to match those in PAYCALC's `files`.
  store_procedure(
      db,
      {.name = "PAYPROC",
       .steps = {{.name = "CALC",
                  .program = "PAYCALC",
                  .dds = {{"EMPIN", {"&HLQ..EMPLOYEE.MASTER"}}, {"SLIPOUT", {"PROD.PAYSLIPS"}}}}},
       .values = {{"HLQ", "TEST"}}});
  store_procedure(
      db, {.name = "YEAREND",
           .steps = {
               {.name = "ARCHIVE", .program = "PAYARCH", .dds = {{"SLIPIN", {"PROD.PAYSLIPS"}}}}}});
  // PRINTPRC is not among the procedures stored above, and neither step runs YEAREND.
  store_job(db, {.name = "PAYWEEK",
                 .dds = {{"JOBLIB", {"PROD.LOADLIB"}}},
                 .steps = {{.name = "PAY", .procedure = "PAYPROC", .values = {{"HLQ", "PROD"}}},
                           {.name = "PRINT", .procedure = "PRINTPRC"}}});
}

}  // namespace

copybook employee_copybook() { return payroll_copybooks{}.employee; }

void store_payroll(cs_handle* db) {
  const payroll_copybooks books;
  store_copybook(db, books.employee);
  store_copybook(db, books.payslip);
  store_copybook(db, books.old_rates);

  store_mapset(db, {"PAYSET", {{"EMPMAP", {"NUMBER", "NAME"}}, {"RATEMAP", {"RATE"}}}});
  store_mapset(db, {"OLDSET", {{"OLDMAP", {"TITLE"}}}});

  // TAXCALC goes in before PAYCALC, which calls it; AUDITLOG, the other program called, is not
  // stored at all.
  store_program(db, tax_calculation(books));
  store_program(db, calculation(books));
  store_program(db, inquiry(books));

  store_jobs(db);
}

}  // namespace qrx::portfolio
