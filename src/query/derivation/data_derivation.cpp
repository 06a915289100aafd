/*
 * Runs one derivation from the request to the finished outline. `derive_data_field` resolves both
 * keys, sets up a `derivation` and lets `walk_from` track the field from the construct in the
 * direction asked for. The statements collected in `run.found` are then placed by `tree_of_steps`
 * under their source files and programs.
 */
#include "query/derivation/data_derivation.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "engine/cs_records.h"
#include "query/derivation/walk.h"
#include "query/grouping.h"
#include "query/key_decoding.h"
#include "repository/component_keys.h"
#include "repository/component_model.h"
#include "repository/components.h"

namespace qrx {
namespace {

const auto& model = component_schema;

bool walk_from(derivation& run, dbkey construct, dbkey field, derivation_direction direction) {
  tracked_set set;
  track_field(run.overlaps, field, set);
  if (direction == derivation_direction::backward) return walk_backward(run, construct, set, {});
  // Set for the forward walk alone, and before it begins.
  run.start = construct;
  return walk_forward(run, construct, set, {});
}

dbkey_list chain_to_array_reversed(dbkey_chain chain) {
  dbkey_list records = chain_to_array(std::move(chain));
  std::ranges::reverse(records);
  return records;
}

void add_step(cs_handle* db, result_tree& tree, std::string_view label, dbkey step) {
  const std::optional<source_file> file = find_source_file_of_object(db, step);
  if (!file) return;
  // A step in a copybook hangs directly under its file, with no program between. Any other step
  // goes under its program, and is left out when it has none or when the program's line cannot be
  // added.
  if (is_copybook_object(db, file->record)) {
    add_under(db, get_child_node(tree, file->name, file->record), label, step);
  } else if (const dbkey program = program_of_object(db, step)) {
    result_tree_node& node = get_child_node(tree, file->name, file->record);
    if (result_object_cell* cell = add_under(db, node, model.contains->name, program)) {
      add_under(db, *cell, label, step);
    }
  }
}

result_tree tree_of_steps(cs_handle* db, dbkey_chain steps, derivation_direction direction) {
  const std::string_view label =
      direction == derivation_direction::forward ? "hasForwardDerivation" : "hasBackwardDerivation";
  result_tree tree;
  for (const dbkey step : chain_to_array_reversed(std::move(steps))) {
    add_step(db, tree, label, step);
  }
  return tree;
}

}  // namespace

query_outcome derive_data_field(cs_handle* db, std::string_view construct_key,
                                std::string_view field_key, derivation_direction direction,
                                outline_view view, std::uint64_t step_limit) {
  const read_watch watch;
  const dbkey construct = cs_find(db, model.Construct, construct_key);
  if (construct == 0 || is_outside_program(db, construct)) return no_result(watch);
  const dbkey field = cs_find(db, model.DataField, field_key);
  const std::optional<std::string> file = source_file_of_object(db, construct);
  const dbkey program = program_of_object(db, construct);
  // The file is needed for the extra text and the program for the walk, so the request ends here
  // if either is unknown.
  if (field == 0 || !file || program == 0) return no_result(watch);

  // A limit above the maximum is cut down: 60,000,000 becomes 50,000,000.
  derivation run{.code = {db, program},
                 .overlaps = {db},
                 .step_limit = std::min(step_limit, max_derivation_steps)};
  const bool walked = walk_from(run, construct, field, direction);
  // Asked before `walked`, so that a run that gave up is reported as such, whatever the walk
  // returned, and not as one without a result.
  if (has_given_up(run)) return {query_status::gave_up};
  if (!walked) return no_result(watch);

  result_tree tree = tree_of_steps(db, std::move(run.found), direction);
  query_outcome outcome = finish_query(db, tree, watch, {.view = view, .fewest_lines = 1});
  if (outcome.result) {
    outcome.result->key = cut_at_first_blank(field_key);
    outcome.result->extra_text = *file;
  }
  return outcome;
}

}  // namespace qrx
