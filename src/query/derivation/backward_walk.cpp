// Where a value came from: against the flow, a statement that writes a tracked field hands the
// search over to the fields that it reads.
#include <array>
#include <utility>

#include "query/derivation/structure.h"
#include "query/derivation/walk.h"
#include "repository/component_model.h"

namespace qrx {
namespace {

using enum walk_verdict;

const auto& model = component_schema;

bool derive_step_backward(derivation& run, dbkey construct, tracked_set& set) {
  const construct_facts& facts = facts_of(run.code, construct);
  if (facts.modified.failed()) return false;
  bool writes_tracked = false;
  for (const dbkey record : facts.modified) {
    if (untrack_field(run.code.db, record, set, run.set_work)) writes_tracked = true;
  }
  if (!writes_tracked) return true;
  add_to_chain(run.found, construct);
  count_lookups(run, facts.fields_read.size(), set);
  track_fields(run.overlaps, facts.fields_read, set);
  return !facts.fields_read.failed();
}

walk_verdict at_statement(walk_state& walk) {
  if (walk.skip_mark != 0) return go_on;
  return derive_step_backward(walk.run, walk.current, walk.set) ? go_on : failed;
}

// What the branch did before it jumped away does not arrive here.
walk_verdict at_computed_go_to(walk_state& walk) {
  if (!consume_reentry(walk)) walk.skip_mark = enclosing_block_start(walk.run.code, walk.current);
  return go_on;
}

walk_verdict at_else(walk_state& walk) {
  return change_branch(walk, walk.run.if_results, walk.run.if_inputs, if_of_else);
}

walk_verdict at_if(walk_state& walk) {
  walk.in_structure = false;
  merge_tracked_set(walk.set, pop_snapshot(walk.run.if_results), walk.run.set_work);
  return go_on;
}

walk_verdict at_end_evaluate(walk_state& walk) {
  walk.in_structure = true;
  push_copies(walk, walk.run.when_inputs, when_count_backward(walk.run.code, walk.current));
  return go_on;
}

walk_verdict at_when(walk_state& walk) {
  return change_branch(walk, walk.run.when_results, walk.run.when_inputs, evaluate_of);
}

walk_verdict at_evaluate(walk_state& walk) {
  walk.in_structure = false;
  merge_when_results(walk);
  return go_on;
}

// Only the paragraph in which the walk began is left through its transfers.
walk_verdict at_paragraph_header(walk_state& walk) {
  if (walk.scope.mode == walk_mode::performed) return ended;
  const dbkey paragraph = partners_of(walk.run.code, walk.current, model.declares).first();
  if (paragraph == 0) return failed;
  if (paragraph == walk.scope.stop_paragraph) return ended;

  if (walk.scope.mode == walk_mode::open) {
    const auto verdict =
        follow_transfers_into(walk, paragraph, is_thru_end_transfer, walk_backward);
    if (verdict == failed) return failed;
    walk.scope.mode = walk_mode::confined;
  }
  return partners_of(walk.run.code, paragraph, model.isFallenThruFrom).empty() ? ended : go_on;
}

walk_verdict at_procedure_header(walk_state& /*walk*/) { return ended; }

// A failure in the paragraph costs only the steps that lie there.
bool walk_performed(walk_state& walk, dbkey paragraph) {
  const dbkey last = last_construct_of_paragraph(walk.run.code, paragraph);
  walk_backward(walk.run, last, walk.set, {walk_mode::performed});
  return true;
}

bool walk_range(walk_state& walk, paragraph_range range) {
  const dbkey last = last_construct_of_paragraph(walk.run.code, range.end);
  return walk_backward(walk.run, last, walk.set, {walk_mode::confined, range.start});
}

walk_verdict at_perform(walk_state& walk) {
  return follow_perform(walk, walk_performed, walk_range);
}

constexpr std::array<class_step, 9> steps{{
    {statement_class::computed_go_to, at_computed_go_to},
    {statement_class::else_branch, at_else},
    {statement_class::end_evaluate, at_end_evaluate},
    {statement_class::evaluate, at_evaluate},
    {statement_class::if_branch, at_if},
    {statement_class::paragraph_header, at_paragraph_header},
    {statement_class::perform, at_perform},
    {statement_class::procedure_header, at_procedure_header},
    {statement_class::when_branch, at_when},
}};

// Every IF that ends here needs the set for a second branch. Where it has no ELSE, the set as it is
// now is the result of the way round it.
void enter_branches(walk_state& walk) {
  derivation& run = walk.run;
  const std::size_t branches = branches_ending_at(run.code, walk.current);
  if (branches == 0) return;
  walk.in_structure = true;
  push_copies(walk, run.if_inputs, branches);
  for (std::size_t open = open_ifs_ending_at(run.code, walk.current); open > 0; --open) {
    switch_branch(walk, run.if_results, run.if_inputs);
  }
}

void move_back(walk_state& walk) {
  const dbkey from = std::exchange(walk.jump, std::nullopt).value_or(walk.current);
  walk.current = facts_of(walk.run.code, from).prior;
  if (walk.current == walk.skip_mark) walk.skip_mark = 0;
}

walk_verdict pass_construct(walk_state& walk) {
  procedure_map& code = walk.run.code;
  if (is_dead_code(code, walk.current)) walk.skip_mark = enclosing_block_start(code, walk.current);
  if (walk.current != walk.run.reentry) enter_branches(walk);
  const walk_verdict verdict = take_step(walk, steps, at_statement);
  if (verdict == go_on) move_back(walk);
  return verdict;
}

}  // namespace

bool walk_backward(derivation& run, dbkey start, tracked_set& set, walk_scope scope) {
  return walk_on({run, set, scope, start}, pass_construct);
}

}  // namespace qrx
