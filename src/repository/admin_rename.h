// A record's key never changes, so a rename replaces the record. `rename_record` of admin_records.h
// is built on the same steps.
#pragma once

#include <string_view>

#include "engine/cs_types.h"

namespace qrx {

// Renames the state and every user's view of it. Nothing changes when any of the new keys is taken.
bool rename_state(cs_handle* db, dbkey state, std::string_view new_name);

}  // namespace qrx
