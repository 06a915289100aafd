// Adding an area and moving one, from the directory that the user typed to the updated list.
//
// They reach the user only through the kit. A refusal is noted, and leaves the list, the database
// and the area files as they were.
#pragma once

#include <string_view>

#include "partition/program.h"

namespace qrx {

bool add_area(partdb_window_record& list, std::string_view typed_directory);

// Moves the area of the line that is being changed.
bool change_area(partdb_window_record& list, std::string_view typed_directory);

}  // namespace qrx
