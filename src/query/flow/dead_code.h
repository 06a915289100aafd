// The statements and data fields that a loader found to be dead:
//
//   SourceFile PAY.CBL
//      hasDeadCode
//         Line 00031  MOVE 0 TO BONUS
//      hasDeadData
//         DataField BONUS
#pragma once

#include <string_view>

#include "engine/cs_types.h"
#include "query/query_outcome.h"

namespace qrx {

// For the source file of a program: what is dead in that program, under the file or copybook in
// which it stands. For a copybook: what is dead in every program that includes it, where a line
// that no program expands counts as dead code.
//
// The result's key is the source file's name. When nothing is dead there is no result.
query_outcome query_dead_code(cs_handle* db, std::string_view source_file, outline_view view);

}  // namespace qrx
