// For loaders: components that are referred to before they are loaded. A placeholder is a record
// that bears the mark of a missing component. A failure is reported as an error and gives 0 or
// false.
#pragma once

#include <string_view>

#include "engine/cs_types.h"

namespace qrx {

// For a reference: the record of that name, which is stored as a placeholder if there is none. A
// `SourceFile` is given room for a line count when no data is given: a record's data keeps the size
// it was stored with, and a file loaded in the placeholder's place writes its count there.
dbkey store_marked_missing(cs_handle* db, entity_type_handle type, std::string_view name,
                           byte_view data = {});

// For a definition: the record of that name, found or stored, and no longer a placeholder.
dbkey find_or_store_unmarked(cs_handle* db, entity_type_handle type, std::string_view name,
                             byte_view data = {});

bool remove_missing_mark(cs_handle* db, dbkey record);

// The `SourceFile` of a program: NAME, NAME.CBL or NAME.COB, else a new placeholder NAME.
dbkey find_program_source(cs_handle* db, std::string_view name);

// Hands the links of the placeholder NAME over to the loaded copybook NAME or NAME.CPY, and deletes
// the placeholder. False also when there is no such placeholder.
bool merge_copybook_placeholder(cs_handle* db, std::string_view copybook_name, dbkey target);

// Relates the record to the `UnresolvedObject` of that name, found or stored, and returns that.
dbkey link_unresolved_object(cs_handle* db, dbkey from, std::string_view name,
                             relation_type_handle relation);

}  // namespace qrx
