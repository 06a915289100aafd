// Finding, filtering and showing COBOL data fields. For shared storage see storage_overlap.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cs_types.h"
#include "query/result_tree.h"

namespace qrx {

// The data fields that have the name in the key's first word and lie in the key's program. For a
// key outside any program, those in the programs that include its copybook. Failed when no field
// has that name or the key is not qualified.
dbkey_list data_name_instances(cs_handle* db, std::string_view key);

// Nothing when no source file has that code.
std::optional<std::vector<std::string>> program_codes_including_copybook(
    cs_handle* db, std::string_view file_code);

// Keeps the fields that something modifies or references.
void keep_used_fields(cs_handle* db, dbkey_list& fields);

// Drops the data fields named FILLER, and records that cannot be read.
void drop_filler_fields(cs_handle* db, dbkey_list& fields);

// The data field that a condition name belongs to.
dbkey parent_of_88_level(cs_handle* db, dbkey condition);

// Adds a top node for the field, and under it its members, condition names, redefinitions and
// indexes, in both directions. False when the field cannot be read.
bool data_field_structure(cs_handle* db, result_tree& tree, dbkey field);

}  // namespace qrx
