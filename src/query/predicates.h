// Questions about what a record is. One that cannot be read is none of these. For missing
// components and copybooks see repository/components.h.
#pragma once

#include <span>

#include "engine/cs_types.h"

namespace qrx {

bool is_data_field(cs_handle* db, dbkey record);
bool is_unresolved_object(cs_handle* db, dbkey record);
bool has_unresolved_object(cs_handle* db, std::span<const dbkey> records);

// Whether the record contains a DB2 table, view or index.
bool contains_db2_object(cs_handle* db, dbkey record);

}  // namespace qrx
