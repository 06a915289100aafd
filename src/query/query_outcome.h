// How every query ends. The library writes no messages and no files, so this is all a caller
// learns. A query starts a `read_watch`, fills a tree, and returns through one of the functions
// here:
//
//   const read_watch watch;
//   const dbkey program = cs_find(db, model.Program, key);
//   if (program == 0) return no_result(watch);
//   ...
//   return finish_query(db, tree, watch, {.view = view});
#pragma once

#include <cstddef>
#include <optional>

#include "engine/cs_types.h"
#include "query/query_result.h"
#include "query/result_tree.h"
#include "query/visible_lines.h"
#include "repository/navigation.h"

namespace qrx {

enum class query_status {
  found,
  nothing,     // there is no such component, or nothing to show of it
  too_large,   // more than `max_outline_lines`, or more records than one index listing holds
  unreadable,  // nothing was found, but not everything could be read
  gave_up,     // the search would have taken too long
};

struct query_outcome {
  query_status status = query_status::nothing;
  owned_result result;      // null unless the status is `found`
  bool incomplete = false;  // a read failed, so the result may lack lines
};

// `nothing`, or `unreadable` when a read has failed.
query_outcome no_result(const read_watch& watch);

// `found`, and incomplete when a read has failed.
query_outcome with_result(owned_result result, const read_watch& watch);

struct finish_rules {
  std::optional<outline_view> view;  // without one, the lines' states stay unset
  dbkey focus = 0;
  std::size_t fewest_lines = 0;  // a shorter outline is no result
};

// Counts the tree, flattens it and sets the lines' first states.
query_outcome finish_query(cs_handle* db, result_tree& tree, const read_watch& watch,
                           const finish_rules& rules);

}  // namespace qrx
