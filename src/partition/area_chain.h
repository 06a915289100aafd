// Reading and changing the component database's chain of area files.
//
// Each of these opens the repository, closes it again, and only then notes a failure: no other
// program is kept waiting while the user reads. The two that write hold the writer lock throughout,
// and after a failure remove the new file unless the chain has come to name it. An empty file that
// a move was to take the place of is emptied again instead.
#pragma once

#include <string_view>

#include "partition/areas.h"

namespace qrx {

inline constexpr std::string_view cannot_change_area = "Cannot change area in SDB.";

bool read_area_list(area_list& areas);

// The file must not exist.
bool add_area_file(std::string_view file);

// Copies the area's file and makes the chain name the copy, once that is whole and on the disk. The
// old file stays.
bool change_area_file(std::string_view old_file, std::string_view new_file);

}  // namespace qrx
