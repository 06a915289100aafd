// The extract program finds each input file in the repository and classifies it by what it holds.
// Every file ends there: the program writes no link file.
#pragma once

#include <string_view>

#include "engine/cs_types.h"
#include "platform/task/start.h"
#include "programs/common/loader_program.h"

namespace qrx {

int extract_main(const task::start_values& start);

// Holds the in-use mark while it works. Fails only when the repository cannot be used.
file_outcome extract_source_file(std::string_view file_name);

// Whether the `SourceFile` holds a component of a known kind, or at least constructs.
bool has_known_content(cs_handle* db, dbkey source_file);

}  // namespace qrx
