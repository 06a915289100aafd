// Which steps and jobs run a procedure or a program. Procedures that run each other are each looked
// into once.
#pragma once

#include <optional>
#include <string_view>

#include "engine/cs_types.h"
#include "query/object_arrays.h"

namespace qrx {

// The step itself if it executes the procedure; otherwise the first step that does, depth first,
// among those of what it executes. 0 when there is none.
dbkey find_procedure_execution(cs_handle* db, dbkey step, dbkey procedure);

// The same from the steps of the job or procedure in a source file.
dbkey step_executing_procedure(cs_handle* db, std::string_view source_file,
                               std::string_view procedure_name);

// The source files whose jobs execute the record, directly or through procedures. Nothing when a
// link cannot be read.
std::optional<name_list> executing_members(cs_handle* db, dbkey record);

// The first job that defines a `JCLProcedure`; 0 for any other record.
dbkey defining_job_of_procedure(cs_handle* db, dbkey procedure);

}  // namespace qrx
