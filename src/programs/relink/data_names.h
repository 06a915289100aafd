// Qualified data names: a field's own name and then those of the groups above it, as in
// FIELD-A|GROUP-B|REC-C.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/cs_types.h"

namespace qrx {

inline constexpr char qualifier_mark = '|';
inline constexpr std::size_t max_qualified_name = 512;

// The name ends at a group that has no parent, or several. Nothing after a message.
std::optional<std::string> qualified_data_name(cs_handle* db, dbkey field,
                                               std::string_view first_name);

// The first field of that qualified name; 0 when there is none.
dbkey find_qualified_data_field(cs_handle* db, std::string_view qualified_name);

}  // namespace qrx
