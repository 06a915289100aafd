#pragma once

#include <string_view>

#include "programs/unload/unload_context.h"

namespace qrx {

// Appends the file's block to its link file in that directory, before anything is removed. False
// when the constructs could not all be read or the block could not be written; the link file is
// then as it was.
bool save_tags(const unload_context& context, std::string_view name, std::string_view directory);

}  // namespace qrx
