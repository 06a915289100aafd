/*
 * Works out blocks, branches and paragraphs in two ways: by scanning the chain of prior and next
 * constructs for a class or level, or by taking the first partner over a relation. Both go through
 * the caches of the procedure_map, so a repeated search costs no new reads. Chain searches still
 * add their length to code.steps, the count that has_given_up holds against the walk's limit. The
 * functions for IF and ELSE decide from the scopes that end at a statement and from the levels of
 * its neighbours.
 */
#include "query/derivation/structure.h"

#include <algorithm>
#include <span>
#include <utility>

#include "query/record_runs.h"
#include "repository/component_model.h"

namespace qrx {
namespace {

const auto& model = component_schema;

using chain_link = dbkey construct_facts::*;

// Pointers to members, so that one scan serves both directions.
constexpr chain_link backward = &construct_facts::prior;
constexpr chain_link forward = &construct_facts::next;

// The result holds the constructs passed on the way and the one that met the condition, or 0 as
// the stop when none did.
template <class IsStop>
record_run scan(procedure_map& code, dbkey from, chain_link direction, IsStop is_stop) {
  record_run run = run_until(
      from, [&](dbkey construct) { return facts_of(code, construct).*direction; }, is_stop);
  // Counted even when each construct was cached, because long scans take time too.
  code.steps += run.passed.size();
  return run;
}

record_run scan_to_class(procedure_map& code, dbkey from, chain_link direction,
                         statement_class kind) {
  return scan(code, from, direction,
              [&](dbkey construct) { return construct_class(code, construct) == kind; });
}

// Constructs of the same or a deeper level belong to the block. From the first 2 in the levels 1,
// 2, 3, 2, 1, the forward scan passes 2, 3, 2 and stops at the last 1.
record_run scan_block(procedure_map& code, dbkey from, chain_link direction) {
  const std::int16_t level = construct_level(code, from);
  return scan(code, from, direction,
              [&](dbkey construct) { return construct_level(code, construct) < level; });
}

std::size_t count_of_class(procedure_map& code, std::span<const dbkey> constructs,
                           statement_class kind) {
  return static_cast<std::size_t>(std::ranges::count_if(
      constructs, [&](dbkey construct) { return construct_class(code, construct) == kind; }));
}

// Equal levels tell which IF an ELSE belongs to when several IFs end at the same statement. The
// test for 0 comes first, so that the end of the chain gets no entry in the cache.
bool is_beside(procedure_map& code, dbkey construct, statement_class kind, dbkey other) {
  return construct != 0 && construct_class(code, construct) == kind &&
         construct_level(code, construct) == construct_level(code, other);
}

dbkey first_partner(procedure_map& code, dbkey record, relation_type_handle relation) {
  return partners_of(code, record, relation).first();
}

}  // namespace

dbkey enclosing_block_start(procedure_map& code, dbkey construct) {
  return scan_block(code, construct, backward).stop;
}

// The stop already lies outside the block, so the last construct passed is the end. If the chain
// runs out without a lower level, that is the chain's last construct.
dbkey enclosing_block_end(procedure_map& code, dbkey construct) {
  const record_run block = scan_block(code, construct, forward);
  return block.passed.empty() ? 0 : block.passed.back();
}

bool has_else_after(procedure_map& code, dbkey if_construct, dbkey construct) {
  return is_beside(code, facts_of(code, construct).next, statement_class::else_branch,
                   if_construct);
}

// Take an IF of level 1 that holds an IF of level 2, whose last statement is followed by an ELSE
// of level 1. Both IFs end at that statement, but the ELSE stands beside the outer one, so just
// the inner IF counts and the result is 1.
std::size_t open_ifs_ending_at(procedure_map& code, dbkey construct) {
  return static_cast<std::size_t>(
      std::ranges::count_if(facts_of(code, construct).scopes_ended, [&](dbkey opener) {
        return construct_class(code, opener) == statement_class::if_branch &&
               !has_else_after(code, opener, construct);
      }));
}

// An IF that has an ELSE is not counted where its first branch ends; its ELSE is counted later,
// where the second branch ends. That gives each IF one join.
std::size_t branches_ending_at(procedure_map& code, dbkey construct) {
  const dbkey_list& openers = facts_of(code, construct).scopes_ended;
  if (openers.empty()) return 0;
  return count_of_class(code, openers, statement_class::else_branch) +
         open_ifs_ending_at(code, construct);
}

// The construct before the ELSE is the last of the first branch, so the IF is among the scopes
// that end there. The level picks the right one when nested IFs end there too.
dbkey if_of_else(procedure_map& code, dbkey else_construct) {
  for (const dbkey opener : facts_of(code, facts_of(code, else_construct).prior).scopes_ended) {
    if (is_beside(code, opener, statement_class::if_branch, else_construct)) return opener;
  }
  return 0;
}

dbkey scope_end_of(procedure_map& code, dbkey construct) {
  return first_partner(code, construct, model.scopeEndsAt);
}

dbkey evaluate_of(procedure_map& code, dbkey construct) {
  return scan_to_class(code, construct, backward, statement_class::evaluate).stop;
}

dbkey end_evaluate_of(procedure_map& code, dbkey construct) {
  return scan_to_class(code, construct, forward, statement_class::end_evaluate).stop;
}

std::size_t when_count_backward(procedure_map& code, dbkey construct) {
  const record_run body = scan_to_class(code, construct, backward, statement_class::evaluate);
  return count_of_class(code, body.passed, statement_class::when_branch);
}

std::size_t when_count_forward(procedure_map& code, dbkey construct) {
  const record_run body = scan_to_class(code, construct, forward, statement_class::end_evaluate);
  return count_of_class(code, body.passed, statement_class::when_branch);
}

dbkey header_of_paragraph(procedure_map& code, dbkey paragraph) {
  return first_partner(code, paragraph, model.isDeclaredBy);
}

// The condition already holds on the paragraph's last construct, so the stop is the answer.
// Without a stop, as when the chain runs in a circle, the last construct passed stands in for it,
// and 0 remains when none was passed.
dbkey last_construct_of_paragraph(procedure_map& code, dbkey paragraph) {
  const record_run body = scan(code, header_of_paragraph(code, paragraph), forward,
                               [&](dbkey construct) { return is_paragraph_end(code, construct); });
  return body.stop != 0 || body.passed.empty() ? body.stop : body.passed.back();
}

// Scans back to the nearest paragraph header and takes the paragraph it declares. leave_paragraph
// treats a result of 0 as a failure.
dbkey paragraph_of_construct(procedure_map& code, dbkey construct) {
  const dbkey header =
      scan_to_class(code, construct, backward, statement_class::paragraph_header).stop;
  return first_partner(code, header, model.declares);
}

bool is_paragraph_end(procedure_map& code, dbkey construct) {
  const dbkey next = facts_of(code, construct).next;
  return next == 0 || construct_class(code, next) == statement_class::paragraph_header;
}

dbkey performed_paragraph(procedure_map& code, dbkey perform) {
  const dbkey paragraph = first_partner(code, perform, model.performs);
  return paragraph != 0 ? paragraph : first_partner(code, perform, model.condPerforms);
}

// Both ends come from the same pair of relations, so the start of an unconditional range is not
// combined with the end of a conditional one.
paragraph_range perform_thru_range(procedure_map& code, dbkey perform) {
  if (const dbkey start = first_partner(code, perform, model.performsThruStart)) {
    return {start, first_partner(code, perform, model.performsThruEnd)};
  }
  return {first_partner(code, perform, model.condPerformsThruStart),
          first_partner(code, perform, model.condPerformsThruEnd)};
}

// For A falling into B and B into C, the range A to C gives A, B, C: the scan passes A and B, and
// the stop C is appended. A range whose end is not reached gives an empty list, which makes
// follow_perform pass over the PERFORM.
std::vector<dbkey> paragraphs_in_range(procedure_map& code, paragraph_range range) {
  record_run run = run_until(
      range.start, [&](dbkey paragraph) { return first_partner(code, paragraph, model.fallsThru); },
      [&](dbkey paragraph) { return paragraph == range.end; });
  code.steps += run.passed.size();
  if (run.stop == 0) return {};
  run.passed.push_back(run.stop);
  // The move is written out because a member of a local is not moved implicitly on return.
  return std::move(run.passed);
}

}  // namespace qrx
