// From a result tree to the lines of an outline:
//
//   object of a top node
//      label of a child node
//         its own object, if it has one
//            labels of its children (one level higher when it has no object)
//         its cells
//            labels of a cell's children
//      cells of the top node
#pragma once

#include <cstddef>

#include "engine/cs_types.h"
#include "query/query_result.h"
#include "query/result_tree.h"

namespace qrx {

// The number of lines that flattening makes of the tree.
std::size_t count_tree_lines(const result_tree& tree);

// Appends the lines, with their states unset. The cells of a node whose first is a construct are
// put in source order on the way.
void flatten_result_tree(cs_handle* db, query_result& result, result_tree& tree);

}  // namespace qrx
