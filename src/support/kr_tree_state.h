// The error state that all trees share. Private to kr_tree.cpp.
#pragma once

#include <cstddef>
#include <string_view>

#include "support/kr_tree.h"

namespace qrx::tree_state {

void begin_operation();

// Records an error, whose text is the format with the subject in it, and gives the null result of
// the operation that failed. The format is kept, so it must be a literal.
std::nullptr_t fail(tree_error code, std::string_view format, std::string_view subject = {});

}  // namespace qrx::tree_state
