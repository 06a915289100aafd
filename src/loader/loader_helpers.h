// For loaders: codes, and the records that several languages store alike. A failure is reported as
// an error and gives 0 or nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/cs_types.h"
#include "support/kr_tree.h"

namespace qrx {

// The next number of a `LastCode` counter, from 1 to 32,767. To run out of them is fatal.
std::optional<std::int16_t> next_code(cs_handle* db, std::string_view counter);

// Stores the code as a record of `code_type`, which the holder then `isGranted`.
bool grant_code(cs_handle* db, dbkey holder, entity_type_handle code_type, std::int16_t code);

struct coded_record {
  dbkey record = 0;
  std::int16_t code = 0;
};

// A new `Section` with its `SectionCode`, and a new `Paragraph`. The other record `declares` it.
coded_record store_section(cs_handle* db, std::string_view name, dbkey declaring_record);
dbkey store_paragraph(cs_handle* db, std::string_view name, dbkey declaring_record);

// A new `JobSchedule` with its `ScheduleCode`.
coded_record store_job_schedule(cs_handle* db, std::string_view name);

// The `Literal`, found or stored, for a literal as the source has it: X'1F' is 1F and 'IT''S' is
// IT'S. Reports nothing; a literal of blanks alone has no record.
dbkey store_literal(cs_handle* db, std::string_view text);

// Enters into `names` what follows ASSIGN in the statements that refer to the files of a program,
// and of the programs that it calls at any depth. A name's data is the dbkey of the file's record.
void collect_assign_names(cs_handle* db, dbkey program, KR_TREE* names);

}  // namespace qrx
