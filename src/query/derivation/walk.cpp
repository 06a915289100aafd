/*
 * Drives a walk from construct to construct and holds the parts that do not depend on its
 * direction. walk_on alternates between arrive, which counts the work and decides whether to go
 * on, and a step function given by the caller. Branches are handled by exchanging the walk's set
 * with those on the input and result stacks of the run. PERFORMs and incoming transfers start
 * further walks, which the path of paragraphs keeps from nesting too deep or entering a paragraph
 * again. A failed verdict travels up through these walks.
 */
#include "query/derivation/walk.h"

#include <algorithm>
#include <utility>

#include "query/derivation/data_derivation.h"

namespace qrx {
namespace {

// Work on a large set counts for more, so that the limit on steps bounds the time.
constexpr std::uint64_t fields_per_step = 16;

// A set of 40 entries makes a construct cost 1 + 40 / 16 = 3 steps, and one of fewer than 16
// entries costs 1.
void count_step(walk_state& walk) { walk.run.code.steps += 1 + walk.set.size() / fields_per_step; }

// The step is counted before the limit is tested. Coming to a construct for the second time in one
// walk ends it, so a circle in the chain cannot hold it. Inside a structure an empty set or dead
// code does not end the walk, because another branch may still carry the value.
walk_verdict arrive(walk_state& walk) {
  count_step(walk);
  if (has_given_up(walk.run)) return walk_verdict::failed;
  if (walk.current == 0 || !walk.passed.insert(walk.current).second) return walk_verdict::ended;
  if (walk.in_structure) return walk_verdict::go_on;
  const bool futile = walk.set.empty() || is_dead_code(walk.run.code, walk.current);
  return futile ? walk_verdict::ended : walk_verdict::go_on;
}

}  // namespace

// Brings both counters to one scale. With a limit of 1000, 900 steps and 1616 units of set work
// come to 900 + 101 = 1001, and the run gives up.
bool has_given_up(const derivation& run) {
  return run.code.steps + run.set_work / fields_per_step > run.step_limit;
}

// The first field is free, as passing the construct has already been counted. Looking up 5 fields
// in 10 entries adds 4 * 10 / 4 = 10.
void count_lookups(derivation& run, std::size_t fields, const tracked_set& set) {
  if (fields > 1) run.set_work += (fields - 1) * set.size() / entries_per_field;
}

bool walk_on(walk_state walk, walk_step pass_construct) {
  walk_verdict verdict = walk_verdict::go_on;
  while (verdict == walk_verdict::go_on) {
    verdict = arrive(walk);
    if (verdict == walk_verdict::go_on) verdict = pass_construct(walk);
  }
  // Reaching an end counts as success, even when it is early. False is left for a walk that gave
  // up or could not read what it needed.
  return verdict == walk_verdict::ended;
}

walk_verdict take_step(walk_state& walk, std::span<const class_step> steps, walk_step otherwise) {
  const statement_class kind = construct_class(walk.run.code, walk.current);
  const auto step = std::ranges::find(steps, kind, &class_step::kind);
  return step != steps.end() ? step->take(walk) : otherwise(walk);
}

// follow_transfers_into starts a walk at the transfer statement itself. The mark makes that walk
// pass over the statement once instead of following it back into the paragraph it came from.
// Cleared here, it leaves later visits to be handled normally.
bool consume_reentry(walk_state& walk) {
  if (walk.current != walk.run.reentry) return false;
  walk.run.reentry = 0;
  return true;
}

void push_copies(walk_state& walk, snapshot_stack& inputs, std::size_t count) {
  for (std::size_t copy = 0; copy < count; ++copy) {
    // Each copy costs as much as a step, so an EVALUATE with many WHENs and a large set uses up
    // the limit accordingly.
    count_step(walk);
    push_snapshot(inputs, walk.set);
  }
}

// The input is popped and takes the place of the current set, and the old set then goes to the
// results. With no input left the walk goes on with an empty set.
void switch_branch(walk_state& walk, snapshot_stack& results, snapshot_stack& inputs) {
  push_snapshot(results, std::exchange(walk.set, pop_snapshot(inputs)));
}

walk_verdict change_branch(walk_state& walk, snapshot_stack& results, snapshot_stack& inputs,
                           dbkey (*way_out)(procedure_map&, dbkey)) {
  if (inputs.empty()) {
    walk.jump = way_out(walk.run.code, walk.current);
  } else {
    switch_branch(walk, results, inputs);
  }
  return walk_verdict::go_on;
}

void merge_when_results(walk_state& walk) {
  snapshot_stack& results = walk.run.when_results;
  while (!results.empty()) merge_tracked_set(walk.set, pop_snapshot(results), walk.run.set_work);
}

// Refusing a paragraph that is already on the path keeps recursive PERFORMs and circles of GO TOs
// from nesting without end.
bool can_enter_paragraph(const derivation& run, dbkey paragraph) {
  return run.path.size() < max_derivation_depth && !array_contains(run.path, paragraph);
}

// The range is entered as a whole or not at all. With 3 paragraphs, the path must have room for
// all 3, and none of them may be on it already. An empty range does not fit.
bool range_fits_path(const derivation& run, std::span<const dbkey> paragraphs) {
  const auto can_enter = [&](dbkey paragraph) { return can_enter_paragraph(run, paragraph); };
  return !paragraphs.empty() && run.path.size() + paragraphs.size() <= max_derivation_depth &&
         std::ranges::all_of(paragraphs, can_enter);
}

void push_paragraphs(derivation& run, std::span<const dbkey> paragraphs) {
  run.path.insert(run.path.end(), paragraphs.begin(), paragraphs.end());
}

// Must match an earlier push: the subtraction is unsigned, so a count above the path's length
// would wrap around.
void pop_paragraphs(derivation& run, std::size_t count) {
  run.path.resize(run.path.size() - count);
}

walk_verdict follow_perform(walk_state& walk, bool (*walk_performed)(walk_state&, dbkey),
                            bool (*walk_range)(walk_state&, paragraph_range)) {
  derivation& run = walk.run;
  // The mark is consumed before the skip is looked at, so it does not linger when the statement
  // lies in a skipped block.
  if (consume_reentry(walk) || walk.skip_mark != 0) return walk_verdict::go_on;
  if (const dbkey paragraph = performed_paragraph(run.code, walk.current)) {
    // A PERFORM that cannot be entered is passed over with the set unchanged; it does not fail the
    // walk.
    if (!can_enter_paragraph(run, paragraph)) return walk_verdict::go_on;
    return walk_within(run, paragraph, [&] { return walk_performed(walk, paragraph); });
  }
  const paragraph_range range = perform_thru_range(run.code, walk.current);
  const std::vector<dbkey> paragraphs = paragraphs_in_range(run.code, range);
  if (!range_fits_path(run, paragraphs)) return walk_verdict::go_on;
  return walk_within(run, paragraphs, [&] { return walk_range(walk, range); });
}

// Walks on from each statement that leads into the paragraph, with `walker` giving the direction.
// The transfers of a paragraph are read once and kept in the run. A failure in one of these walks
// ends the loop at once.
walk_verdict follow_transfers_into(walk_state& walk, dbkey paragraph,
                                   bool (*is_left_out)(relation_type_handle),
                                   bool (*walker)(derivation&, dbkey, tracked_set&, walk_scope)) {
  derivation& run = walk.run;
  const auto [entry, is_new] = run.transfers_by_paragraph.try_emplace(paragraph);
  zone_list<incoming_transfer>& transfers = entry->second;
  if (is_new) transfers = transfers_into(run.code, paragraph);
  if (transfers.failed()) return walk_verdict::failed;

  for (const incoming_transfer& transfer : transfers) {
    count_step(walk);
    if (is_left_out(transfer.relation)) continue;
    if (!can_enter_paragraph(run, transfer.from_paragraph)) continue;
    const walk_verdict verdict = walk_within(run, transfer.from_paragraph, [&] {
      // Each transfer starts from its own copy, so the ways out do not affect one another and the
      // caller's set stays as it was for what it does next.
      tracked_set copy = walk.set;
      run.reentry = transfer.statement;
      return walker(run, transfer.statement, copy, {});
    });
    if (verdict == walk_verdict::failed) return verdict;
  }
  return walk_verdict::go_on;
}

}  // namespace qrx
