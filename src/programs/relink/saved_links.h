// The links that other components had to a source file and to its data fields.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "engine/cs_records.h"
#include "programs/common/link_file.h"
#include "programs/relink/deletion_list.h"

namespace qrx {

// The record that a link file names by its dbkey. Nothing, after a warning, when that is no longer
// a record of one of the types.
std::optional<cs_record> read_saved_record(cs_handle* db, dbkey saved,
                                           std::initializer_list<entity_type_handle> types);

// False after a message.
bool relate_if_missing(cs_handle* db, relation_type_handle relation, dbkey from, dbkey to);

// A source file.
struct member_file {
  dbkey record = 0;
  std::string name;
};

// The file that was granted a code, and the file of a saved object. Nothing after a message.
std::optional<member_file> member_of_code(cs_handle* db, std::string_view file_code);
std::optional<member_file> member_of_saved_object(cs_handle* db, dbkey saved,
                                                  const cs_record& record);

// Links the saved object of a link line to the new one. For a field that has vanished, that is the
// `UnresolvedObject` of its name. A line that names no such objects is passed over; false means
// that the relink cannot go on.
bool restore_saved_link(cs_handle* db, const xtr_record& line, deletion_list& deletions);

}  // namespace qrx
