// The lines of a JCL outline whose meaning depends on the step that runs a procedure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/cs_types.h"
#include "query/query_result.h"

namespace qrx {

// For a line that shows an `UnqualifiedJCLProcedure`: the name of the source file at the top of its
// branch of the outline. Nothing for any other line, or when something else stands there.
std::optional<std::string> source_of_procedure_line(cs_handle* db, const query_result& result,
                                                    std::int32_t visible_line);

// Makes each of the result's alias lines show the dataset or source file that it means when the
// job or procedure in `source_file` runs the procedure. The symbols of the running step come first,
// then those of the member at the top of the line's branch. A name may lack its ".CBL" or ".COB".
// A line that names nothing stays as it is.
//
// Only the first word of the procedure's name counts. False, and nothing changes, when no step of
// that file runs it.
bool resolve_alias_lines(cs_handle* db, query_result& result, std::string_view source_file,
                         std::string_view procedure_name);

}  // namespace qrx
