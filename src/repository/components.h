// Facts about components that both the writers and the readers of the inventory ask for.
#pragma once

#include <string_view>

#include "engine/cs_types.h"

namespace qrx {

// The `SystemInfo` record that `are` every placeholder: a component that others refer to and that
// is not loaded.
dbkey missing_component_mark(cs_handle* db);
bool is_missing_component(cs_handle* db, dbkey record);

// Whether the record's key, from its first '.', is ".CPY" in any case.
bool is_copybook_object(cs_handle* db, dbkey record);

// The `SourceFile` that was granted a file code, and the `Program` that was granted a program code;
// 0 when there is none.
dbkey file_of_code(cs_handle* db, std::string_view file_code);
dbkey program_of_code(cs_handle* db, std::string_view program_code);

}  // namespace qrx
