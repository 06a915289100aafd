/*
 * Turns a query's tree and its record of failed reads into the outcome that the caller sees.
 */
#include "query/query_outcome.h"

#include <utility>

#include "query/flatten.h"

namespace qrx {

query_outcome no_result(const read_watch& watch) {
  if (!saw_fault(watch)) return {query_status::nothing};
  return {.status = query_status::unreadable, .incomplete = true};
}

query_outcome with_result(owned_result result, const read_watch& watch) {
  return {query_status::found, std::move(result), saw_fault(watch)};
}

query_outcome finish_query(cs_handle* db, result_tree& tree, const read_watch& watch,
                           const finish_rules& rules) {
  const std::size_t lines = count_tree_lines(tree);
  // The size is checked before anything is flattened. Exactly 65535 lines still pass; 65536 do
  // not.
  if (lines > max_outline_lines) return {query_status::too_large};
  // With the default of 0 this is never true, so even an empty tree counts as found; a query that
  // wants otherwise must set `fewest_lines`.
  if (lines < rules.fewest_lines) return no_result(watch);

  owned_result result = make_query_result();
  result->items.reserve(lines);
  flatten_result_tree(db, *result, tree);
  // The states belong to the flattened lines, so this must follow the flattening.
  if (rules.view) set_initial_line_states(db, rules.focus, *result, *rules.view);
  return with_result(std::move(result), watch);
}

}  // namespace qrx
