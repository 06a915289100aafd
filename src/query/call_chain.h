// The calls that lead from one program to another. The search runs backwards, from the program that
// is called (`start`) through its callers to the one that begins the chain (`target`).
#pragma once

#include <cstddef>

#include "engine/cs_types.h"
#include "query/result_tree.h"

namespace qrx {

inline constexpr std::size_t max_call_path_callers = 98;

// `start`, its caller, that one's caller and so on, up to one that `target` calls: the first such
// path, depth first. Empty when there is none. Programs that call each other end the search.
dbkey_list find_call_path(cs_handle* db, dbkey target, dbkey start);

// Adds that path to the tree below `target`, as "calls" groups one inside the other that end with
// `start`; without a path, `start` alone. Gives the tree below `start`, or null when a program
// cannot be read.
result_tree* build_call_chain(cs_handle* db, dbkey target, dbkey start, result_tree& tree);

}  // namespace qrx
