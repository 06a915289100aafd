// The data fields that share storage: a group and its members, and what redefines them. A cycle in
// those links ends the walk that meets it.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/cs_types.h"
#include "query/object_arrays.h"

namespace qrx {

// Both ends belong to the range, so a field of length 0 ends before it starts.
struct storage_range {
  std::int32_t start = 0;
  std::int32_t end = 0;
};

std::optional<storage_range> data_field_range(cs_handle* db, dbkey field);
bool ranges_overlap(storage_range a, storage_range b);

// The outermost `DataField` that the field is a member of, or the field itself. 0 when a link
// cannot be read.
dbkey top_data_field(cs_handle* db, dbkey field);

enum class redefinitions { left_out, included };

// Adds the field's members of all levels, depth first. Then, if asked, the fields that it redefines
// and those that redefine it, each followed by its members.
void collect_field_family(cs_handle* db, dbkey field, dbkey_chain& chain, redefinitions others);

// Drops the field itself and what does not overlap it. From the first range that cannot be read,
// which may be the field's own, everything stays.
void keep_overlapping_cells(cs_handle* db, dbkey field, dbkey_chain& chain);

// The other fields of the field's record, and of that record's redefinitions, that overlap it.
// Failed when the record cannot be found.
dbkey_list overlapping_data_fields(cs_handle* db, dbkey field);

// Drops the entries that overlap the field or have no range. False, and all stay, when the field
// itself has none.
bool drop_overlapping_fields(cs_handle* db, dbkey field, dbkey_list& fields);

// The fields and all that overlap one of them, each once, ordered by their dbkeys as decimal text.
dbkey_list expand_overlapping_fields(cs_handle* db, const dbkey_list& fields);

}  // namespace qrx
