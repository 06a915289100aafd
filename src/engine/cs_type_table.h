// The descriptors that a handle has loaded.
#pragma once

#include <string_view>

#include "engine/cs_definitions.h"
#include "engine/cs_handle.h"

namespace qrx {

// Each makes the descriptor for a definition; a relation gets one for each direction. They fail
// with `tree_refused`, and make none, when a name is taken.
cs_typedesc* enter_type(cs_handle* db, std::string_view name, dbkey record,
                        const cs_entitydef& definition);
cs_typedesc* enter_type(cs_handle* db, std::string_view name, dbkey record,
                        const cs_reldef& definition);

// For a definition that was rolled back. Its descriptors become invalid but stay in memory, since
// callers may have them.
void forget_type(cs_handle* db, cs_typedesc& type);

// Reads the index roots of all loaded types again.
bool reload_index_roots(cs_handle* db);

}  // namespace qrx
