// Where a value goes: with the flow, a statement that reads a tracked field passes the value to
// what it writes, and one that reads none overwrites it.
#include <algorithm>
#include <array>
#include <utility>

#include "query/derivation/structure.h"
#include "query/derivation/walk.h"
#include "repository/component_model.h"

namespace qrx {
namespace {

using enum walk_verdict;

const auto& model = component_schema;

// Gives false when the walk can no longer tell where the value goes, which at_statement turns into
// a failed walk. Fields that were read stay tracked, since reading them does not change them.
bool derive_step_forward(derivation& run, dbkey construct, tracked_set& set) {
  const construct_facts& facts = facts_of(run.code, construct);
  if (facts.fields_read.failed() || facts.modified.failed()) return false;
  count_lookups(run, facts.fields_read.size(), set);
  if (std::ranges::any_of(facts.fields_read, [&](dbkey field) { return is_tracked(field, set); })) {
    if (!facts.modified.empty()) add_to_chain(run.found, construct);
    // The statement is in the chain by now. Once it passes the value to a record that is not
    // resolved, the fields to track from here are not all known, so the walk fails.
    if (facts.modifies_unresolved) return false;
    count_lookups(run, facts.modified.size(), set);
    track_fields(run.overlaps, facts.modified, set);
  } else if (construct == run.start) {
    // Cleared, so that a loop that comes back to this statement treats it as an overwrite like any
    // other.
    run.start = 0;  // what this statement writes is the value asked about
  } else {
    for (const dbkey record : facts.modified) untrack_field(run.code.db, record, set, run.set_work);
  }
  return true;
}

walk_verdict at_statement(walk_state& walk) {
  // Inside a dead block a statement neither passes the value on nor overwrites it.
  if (walk.skip_mark != 0) return go_on;
  return derive_step_forward(walk.run, walk.current, walk.set) ? go_on : failed;
}

// Takes the set by value: what the walk at the target adds or removes does not touch the caller's
// set, which at_computed_go_to needs for its next target.
walk_verdict follow_jump(derivation& run, dbkey paragraph, tracked_set set) {
  return walk_within(run, paragraph, [&] {
    return walk_forward(run, header_of_paragraph(run.code, paragraph), set, {walk_mode::confined});
  });
}

// The value leaves with the jump. A target that cannot be entered is passed over, and the value
// then stays for what follows.
walk_verdict at_computed_go_to(walk_state& walk) {
  // consume_reentry comes first because it also clears the mark, which has to happen even while a
  // block is being skipped.
  if (consume_reentry(walk) || walk.skip_mark != 0) return go_on;
  const dbkey_list& targets = partners_of(walk.run.code, walk.current, model.condGoesTo);
  if (targets.failed()) return failed;

  bool entered_all = true;
  for (const dbkey target : targets) {
    if (!can_enter_paragraph(walk.run, target)) {
      entered_all = false;
    } else if (follow_jump(walk.run, target, walk.set) == failed) {
      return failed;
    }
  }
  // With two targets of which one is already on the path, the set stays as it was. With both
  // entered it is emptied, and arrive then ends the walk at the next construct unless a structure
  // is open.
  if (entered_all) walk.set.clear();
  return go_on;
}

walk_verdict at_go_to(walk_state& walk) {
  if (consume_reentry(walk)) return go_on;
  const dbkey target = partners_of(walk.run.code, walk.current, model.goesTo).first();
  // Without a known target the rest of the value's way is unknown, so this fails instead of ending
  // quietly.
  if (target == 0) return failed;
  if (!can_enter_paragraph(walk.run, target)) return ended;
  // Control does not come back to the next statement, so this walk ends whatever the other one
  // finds, and the set can be moved out instead of copied.
  return follow_jump(walk.run, target, std::exchange(walk.set, {})) == failed ? failed : ended;
}

// Saves the set as it is before the first branch, because the second branch starts from the same
// state. While in_structure is set, arrive lets the walk go on with an empty set, so that it still
// reaches the branch whose input is waiting.
walk_verdict at_if(walk_state& walk) {
  walk.in_structure = true;
  push_copies(walk, walk.run.if_inputs, 1);
  return go_on;
}

// With a saved input, the first branch's result is put aside and the ELSE starts from the input.
// Without one, the walk began inside the first branch, so it jumps to the end of the ELSE.
walk_verdict at_else(walk_state& walk) {
  return change_branch(walk, walk.run.if_results, walk.run.if_inputs, scope_end_of);
}

// Pushes one copy for each WHEN. With two WHENs and set S, the first WHEN puts S itself among the
// results, and the second puts the first branch's result there. END-EVALUATE then joins both with
// the second branch's set, so S also stands for the case in which no WHEN applies.
walk_verdict at_evaluate(walk_state& walk) {
  walk.in_structure = true;
  push_copies(walk, walk.run.when_inputs, when_count_forward(walk.run.code, walk.current));
  return go_on;
}

walk_verdict at_when(walk_state& walk) {
  return change_branch(walk, walk.run.when_results, walk.run.when_inputs, end_evaluate_of);
}

walk_verdict at_end_evaluate(walk_state& walk) {
  walk.in_structure = false;
  merge_when_results(walk);
  return go_on;
}

// The entry in run.returns is there just while the performed paragraph is walked, so the result is
// held until after the pop. Performed mode ends the walk at the paragraph's end instead of falling
// through.
bool walk_performed(walk_state& walk, dbkey paragraph) {
  derivation& run = walk.run;
  run.returns.push_back(walk.last_paragraph);
  const dbkey header = header_of_paragraph(run.code, paragraph);
  const bool walked = walk_forward(run, header, walk.set, {walk_mode::performed});
  run.returns.pop_back();
  return walked;
}

// Confined mode follows the fall-through from paragraph to paragraph, and leave_paragraph ends the
// walk once it leaves range.end.
bool walk_range(walk_state& walk, paragraph_range range) {
  const dbkey header = header_of_paragraph(walk.run.code, range.start);
  return walk_forward(walk.run, header, walk.set, {walk_mode::confined, range.end});
}

walk_verdict at_perform(walk_state& walk) {
  return follow_perform(walk, walk_performed, walk_range);
}

// Classes without an entry, such as plain statements and headers, go to at_statement through
// take_step.
constexpr std::array<class_step, 8> steps{{
    {statement_class::computed_go_to, at_computed_go_to},
    {statement_class::else_branch, at_else},
    {statement_class::end_evaluate, at_end_evaluate},
    {statement_class::evaluate, at_evaluate},
    {statement_class::go_to, at_go_to},
    {statement_class::if_branch, at_if},
    {statement_class::perform, at_perform},
    {statement_class::when_branch, at_when},
}};

// An IF without an ELSE has an empty second branch. Then the two branches of each IF join.
void leave_branches(walk_state& walk) {
  derivation& run = walk.run;
  const std::size_t branches = branches_ending_at(run.code, walk.current);
  if (branches == 0) return;
  for (std::size_t open = open_ifs_ending_at(run.code, walk.current); open > 0; --open) {
    switch_branch(walk, run.if_results, run.if_inputs);
  }
  walk.in_structure = false;
  for (std::size_t branch = 0; branch < branches; ++branch) {
    merge_tracked_set(walk.set, pop_snapshot(run.if_results), run.set_work);
  }
}

// Only the paragraph in which the walk began is left through its transfers.
walk_verdict leave_paragraph(walk_state& walk) {
  derivation& run = walk.run;
  if (walk.scope.mode == walk_mode::performed) return ended;
  const dbkey paragraph = paragraph_of_construct(run.code, walk.current);
  if (paragraph == 0) return failed;
  walk.last_paragraph = paragraph;
  if (!run.returns.empty() && run.returns.back() == paragraph) return ended;
  if (paragraph == walk.scope.stop_paragraph) return ended;

  const dbkey_list& fallen_into = partners_of(run.code, paragraph, model.fallsThru);
  if (walk.scope.mode == walk_mode::confined) {
    walk.current = header_of_paragraph(run.code, fallen_into.first());
    return fallen_into.empty() ? ended : go_on;
  }
  // A PERFORM ... THRU is left out where this paragraph is its start, because control returns to
  // it after the range's last paragraph and not after its first.
  const auto verdict = follow_transfers_into(walk, paragraph, is_thru_start_transfer, walk_forward);
  if (verdict == failed || fallen_into.failed()) return failed;
  // From the next paragraph on, transfers are no longer followed, just the fall-through.
  walk.scope.mode = walk_mode::confined;
  walk.current = facts_of(run.code, walk.current).next;
  return fallen_into.empty() ? ended : go_on;
}

walk_verdict move_on(walk_state& walk) {
  // A jump lands on the last construct of what is left out, and the walk goes on with the one
  // after it. That construct takes no step of its own. A way out that was not found is 0 and ends
  // the walk.
  walk.current = std::exchange(walk.jump, std::nullopt).value_or(walk.current);
  if (walk.current == 0) return ended;
  // Also where a jumped or THRU walk falls through into the next paragraph.
  if (walk.current == walk.skip_mark) walk.skip_mark = 0;
  if (is_paragraph_end(walk.run.code, walk.current)) return leave_paragraph(walk);
  walk.current = facts_of(walk.run.code, walk.current).next;
  return go_on;
}

walk_verdict pass_construct(walk_state& walk) {
  procedure_map& code = walk.run.code;
  // The mark is set before the step, so the dead statement itself has no effect either. IF, ELSE,
  // EVALUATE and WHEN still run in a skipped block, which keeps the saved sets in step with the
  // branches.
  if (is_dead_code(code, walk.current)) walk.skip_mark = enclosing_block_end(code, walk.current);
  const walk_verdict verdict = take_step(walk, steps, at_statement);
  if (verdict != go_on) return verdict;
  // The last statement of a branch must have taken effect before the branches are joined, so this
  // comes after the step.
  leave_branches(walk);
  return move_on(walk);
}

}  // namespace

// False means that the walk failed and what was found may be incomplete. A start of 0 ends at once
// and gives true.
bool walk_forward(derivation& run, dbkey start, tracked_set& set, walk_scope scope) {
  return walk_on({run, set, scope, start}, pass_construct);
}

}  // namespace qrx
