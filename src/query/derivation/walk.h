// What the two walkers of a derivation share. A walk goes along the construct chain with a tracked
// set, and starts a nested walk for each transfer that it follows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/cs_types.h"
#include "query/derivation/procedure_map.h"
#include "query/derivation/structure.h"
#include "query/derivation/tracked_set.h"
#include "query/derivation/transfers.h"
#include "query/object_arrays.h"

namespace qrx {

// The state of all the walks of one derivation.
struct derivation {
  procedure_map code;
  overlap_table overlaps;
  std::uint64_t step_limit = 0;  // of `code.steps`, with the work on sets
  std::uint64_t set_work = 0;    // of the tracked sets' operations, in fields
  std::unordered_map<dbkey, zone_list<incoming_transfer>> transfers_by_paragraph;

  dbkey_chain found;  // the statements that pass the value on, in order of discovery

  // A branch begins with a copy from an input stack and leaves its set on a result stack.
  snapshot_stack if_inputs, if_results;
  snapshot_stack when_inputs, when_results;

  // The paragraphs entered through a transfer.
  std::vector<dbkey> path;

  // For each PERFORM being followed forward, the paragraph whose end was passed last before it. A
  // walk that comes to the end of the innermost of these ends.
  std::vector<dbkey> returns;

  dbkey reentry = 0;  // the transfer at which a nested walk starts, and which it does not follow
  dbkey start = 0;    // of a forward derivation, until it is passed
};

enum class walk_mode {
  open,       // goes on through the transfers into its paragraph
  performed,  // ends with its paragraph
  confined,   // only falls through
};

struct walk_scope {
  walk_mode mode = walk_mode::open;
  dbkey stop_paragraph = 0;  // the far end of a THRU range
};

// Both leave in the set what is tracked where they end. False when the walk failed or gave up.
bool walk_backward(derivation& run, dbkey start, tracked_set& set, walk_scope scope);
bool walk_forward(derivation& run, dbkey start, tracked_set& set, walk_scope scope);

bool has_given_up(const derivation& run);

// A statement looks for that many of its fields in the set, or adds them to it. The step that
// passes it counts one such look through the set, and this the others.
void count_lookups(derivation& run, std::size_t fields, const tracked_set& set);

// One walk.
struct walk_state {
  derivation& run;
  tracked_set& set;
  walk_scope scope;
  dbkey current = 0;

  bool in_structure = false;  // another branch may yet bring fields back
  dbkey skip_mark = 0;        // statements have no effect until the walk reaches it
  std::optional<dbkey> jump;  // past the branches that the walk did not come from
  dbkey last_paragraph = 0;   // whose end a forward walk passed last
  std::unordered_set<dbkey> passed;
};

enum class walk_verdict { go_on, ended, failed };

// What a walker does at the current construct.
using walk_step = walk_verdict (*)(walk_state&);

// Passes one construct after another, and is false for a walk that failed. Every walk ends at the
// end of the chain and in a cycle, and outside a structure at dead code or with nothing to track.
bool walk_on(walk_state walk, walk_step pass_construct);

struct class_step {
  statement_class kind;
  walk_step take;
};

// Takes the step for the current construct's class, or the other one when the table has none.
walk_verdict take_step(walk_state& walk, std::span<const class_step> steps, walk_step otherwise);

// Whether the current construct is the re-entry, which it then no longer is.
bool consume_reentry(walk_state& walk);

// Leaves copies of the set for branches to begin with.
void push_copies(walk_state& walk, snapshot_stack& inputs, std::size_t count);

// Leaves the set as a branch's result and takes up the next input.
void switch_branch(walk_state& walk, snapshot_stack& results, snapshot_stack& inputs);

// At an ELSE or a WHEN. With no input waiting, the walk began in the branch that it now leaves and
// has no business in the others, so it jumps to the `way_out`.
walk_verdict change_branch(walk_state& walk, snapshot_stack& results, snapshot_stack& inputs,
                           dbkey (*way_out)(procedure_map&, dbkey));

void merge_when_results(walk_state& walk);

// A paragraph may be on the path only once, and the path holds `max_derivation_depth`.
bool can_enter_paragraph(const derivation& run, dbkey paragraph);
bool range_fits_path(const derivation& run, std::span<const dbkey> paragraphs);
void push_paragraphs(derivation& run, std::span<const dbkey> paragraphs);
void pop_paragraphs(derivation& run, std::size_t count);

// Runs a nested walk with the paragraphs on the path, and tells whether the outer one goes on.
template <class NestedWalk>
walk_verdict walk_within(derivation& run, std::span<const dbkey> paragraphs, NestedWalk nested) {
  push_paragraphs(run, paragraphs);
  const bool walked = nested();
  pop_paragraphs(run, paragraphs.size());
  return walked ? walk_verdict::go_on : walk_verdict::failed;
}

template <class NestedWalk>
walk_verdict walk_within(derivation& run, dbkey paragraph, NestedWalk nested) {
  return walk_within(run, std::span(&paragraph, 1), nested);
}

// At a PERFORM: has the paragraph or the range walked with the same set, if it can be entered.
walk_verdict follow_perform(walk_state& walk, bool (*walk_performed)(walk_state&, dbkey),
                            bool (*walk_range)(walk_state&, paragraph_range));

// Walks on from each statement that leads into the paragraph, each time with a copy of the set.
walk_verdict follow_transfers_into(walk_state& walk, dbkey paragraph,
                                   bool (*is_left_out)(relation_type_handle),
                                   bool (*walker)(derivation&, dbkey, tracked_set&, walk_scope));

}  // namespace qrx
