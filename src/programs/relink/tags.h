// Putting saved tags back on the constructs of a new load.
#pragma once

#include <span>
#include <string_view>

#include "engine/cs_types.h"
#include "programs/common/link_file.h"

namespace qrx {

// Takes the lines that follow the header of that file. A tag goes to the first construct of its
// text between its anchor and the next one; a tag that was saved n times for a text goes to the
// first n. A tag that finds no construct draws a warning.
//
// False, and nothing is done, when the file has not been loaded again.
bool relink_constructs(cs_handle* db, std::span<const xtr_record> block,
                       std::string_view file_name);

}  // namespace qrx
