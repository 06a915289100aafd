/*
 * Builds a tree of the paragraphs that control can reach, by a depth-first walk from the first
 * paragraph of a source file. flow_expand reads a paragraph's statements and hands each one to the
 * PERFORM or the GO TO branch, and these come back to flow_expand through show_expanded. One
 * flow_context is passed by reference through the whole recursion and holds the open paragraphs,
 * the open range ends, a line count and the statements already read. Both stacks are pushed before
 * a descent and popped after it, so they describe the branch being built at that moment.
 */
#include "query/flow/perform_flow.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "query/flow/flow_statements.h"
#include "query/line_text.h"
#include "query/object_arrays.h"
#include "repository/component_keys.h"
#include "repository/component_model.h"
#include "repository/navigation.h"

namespace qrx {
namespace {

const auto& model = component_schema;

constexpr std::string_view depending_on_label = "GoesToDependingOn";

// The column of a position label orders the groups of one statement.
constexpr std::int32_t first_column = 1;

enum class fall_through { allowed, barred };

struct flow_context {
  cs_handle* db = nullptr;
  std::vector<dbkey> path;       // the paragraphs being expanded, outermost first
  std::vector<dbkey> thru_ends;  // the last paragraph of each range being expanded
  // Groups and cells added so far, the root included. flow_expand compares it with the outline's
  // limit and stops descending once it is exceeded.
  std::size_t lines = 0;
  std::unordered_map<dbkey, zone_list<flow_statement>> statements_by_paragraph;
};

bool flow_is_on_path(const flow_context& flow, dbkey paragraph) {
  return array_contains(flow.path, paragraph);
}

// Only the innermost range counts. While a range ending at C is open inside one ending at F,
// reaching F does not stop the fall-through.
bool flow_is_thru_end(const flow_context& flow, dbkey paragraph) {
  return !flow.thru_ends.empty() && flow.thru_ends.back() == paragraph;
}

bool is_too_large(const flow_context& flow) { return flow.lines > max_outline_lines; }

const zone_list<flow_statement>& statements_in(flow_context& flow, dbkey paragraph) {
  // A paragraph reached from several places is expanded at each of them but read once. A failed
  // list is kept too, so later visits find the same failure without another read.
  const auto [entry, is_new] = flow.statements_by_paragraph.try_emplace(paragraph);
  if (is_new) entry->second = flow_statements_of(flow.db, paragraph);
  return entry->second;
}

// Adds the paragraph to a group and counts the new lines. Null when that makes no new cell.
result_object_cell* show(flow_context& flow, result_tree& slot, std::string_view label,
                         dbkey paragraph) {
  // The difference between the two counts is 1 for a new group and 0 for a label already there, so
  // a group with several targets is counted once.
  const std::size_t groups = count_child_nodes(slot);
  result_tree_node& group = get_child_node(slot, label);
  flow.lines += count_child_nodes(slot) - groups;

  const std::size_t cells = group.cells.size();
  result_object_cell* cell = add_object_to_node(flow.db, group, paragraph);
  if (group.cells.size() == cells) return nullptr;
  ++flow.lines;
  return cell;
}

void flow_expand(flow_context& flow, dbkey paragraph, result_tree& slot, fall_through falling);

void show_expanded(flow_context& flow, result_tree& slot, std::string_view label, dbkey paragraph,
                   fall_through falling) {
  result_object_cell* cell = show(flow, slot, label, paragraph);
  // This test ends loops: if MAIN performs A and A goes to MAIN, the inner MAIN gets a line with
  // nothing below it.
  if (cell != nullptr && !flow_is_on_path(flow, paragraph)) {
    flow_expand(flow, paragraph, cell->children, falling);
  }
}

// Starts and ends come from separate relations and are matched by index, so a start can lack an
// end. 0 stands for that.
dbkey thru_end_at(const dbkey_list& ends, std::size_t range) {
  return range < ends.size() ? ends[range] : 0;
}

// The column of a range's start. Its end takes the next one.
std::int32_t range_column(std::size_t range) {
  // Range 0 takes columns 1 and 2, range 1 takes 3 and 4, so no two groups of one statement share
  // a column.
  return first_column + 2 * static_cast<std::int32_t>(range);
}

void flow_add_ranges(flow_context& flow, result_tree& slot, const flow_statement& perform) {
  const bool conditional = perform.relation == model.condPerforms;
  const auto* to_start = conditional ? model.condPerformsThruStart : model.performsThruStart;
  const auto* to_end = conditional ? model.condPerformsThruEnd : model.performsThruEnd;
  const dbkey_list starts = related(flow.db, perform.construct, to_start);
  const dbkey_list ends = related(flow.db, perform.construct, to_end);

  for (std::size_t range = 0; range < starts.size(); ++range) {
    const auto label = format_position_label(perform.position, range_column(range), to_start->name);
    if (flow.thru_ends.size() == max_flow_depth) {
      show(flow, slot, label, starts[range]);
      continue;
    }
    // The end applies only while this start is expanded. For A THRU C, control falls from A to B
    // and from B to C, where flow_is_thru_end holds and the walk stops.
    flow.thru_ends.push_back(thru_end_at(ends, range));
    show_expanded(flow, slot, label, starts[range], fall_through::allowed);
    flow.thru_ends.pop_back();
  }
  // The ends have their own loop over their own list, so they are added even when a start was left
  // unexpanded above.
  for (std::size_t range = 0; range < ends.size(); ++range) {
    show(flow, slot, format_position_label(perform.position, range_column(range) + 1, to_end->name),
         ends[range]);
  }
}

void flow_add_perform(flow_context& flow, result_tree& slot, const flow_statement& perform) {
  const dbkey target = first_related(flow.db, perform.construct, perform.relation);
  // Without a direct target the statement is taken to name ranges. If it has none of those either,
  // both loops there are empty and nothing is added.
  if (target == 0) return flow_add_ranges(flow, slot, perform);
  const auto label = format_position_label(perform.position, first_column, perform.relation->name);
  show_expanded(flow, slot, label, target, fall_through::barred);
}

void flow_add_goto(flow_context& flow, result_tree& slot, const flow_statement& go_to) {
  const dbkey_list targets = related(flow.db, go_to.construct, go_to.relation);
  // Several targets are shown only for condGoesTo, all under one label. In the other cases the
  // loop stops after the first target, and an empty list adds nothing.
  const bool depending = go_to.relation == model.condGoesTo && targets.size() > 1;
  const auto label = format_position_label(go_to.position, first_column,
                                           depending ? depending_on_label : go_to.relation->name);
  for (const dbkey target : targets) {
    show_expanded(flow, slot, label, target, fall_through::allowed);
    if (!depending) break;
  }
}

void flow_add_fall_through(flow_context& flow, result_tree& slot, dbkey paragraph,
                           std::int32_t position) {
  const dbkey next = first_related(flow.db, paragraph, model.fallsThru);
  if (next == 0) return;
  const auto label = format_position_label(position, first_column, model.fallsThru->name);
  show_expanded(flow, slot, label, next, fall_through::allowed);
}

void flow_expand(flow_context& flow, dbkey paragraph, result_tree& slot, fall_through falling) {
  // Both limits are tested before the path is touched, so every push below has its pop.
  if (flow.path.size() == max_flow_depth || is_too_large(flow)) return;
  // The reference stays valid while deeper calls add to the cache, because unordered_map does not
  // move its elements when it grows.
  const zone_list<flow_statement>& statements = statements_in(flow, paragraph);
  if (statements.failed()) return;

  flow.path.push_back(paragraph);
  std::int32_t last_position = 0;
  for (const flow_statement& statement : statements) {
    last_position = std::max(last_position, statement.position);
    if (statement.relation == model.performs || statement.relation == model.condPerforms) {
      flow_add_perform(flow, slot, statement);
    } else {
      flow_add_goto(flow, slot, statement);
    }
  }
  if (falling == fall_through::allowed && !flow_is_thru_end(flow, paragraph)) {
    // One past the highest position, so the label comes after those of the statements: 6 after
    // positions 1, 2 and 5, or 1 for a paragraph without statements.
    flow_add_fall_through(flow, slot, paragraph, last_position + 1);
  }
  flow.path.pop_back();
}

}  // namespace

query_outcome query_perform_flow(cs_handle* db, std::string_view source_file, outline_view view) {
  // Made before the first read, so that the lookups of the paragraph and its key fall within it as
  // well.
  const read_watch watch;
  const dbkey first = find_first_paragraph(db, source_file);
  const std::optional<std::string> key = read_record_key(db, first);
  if (!key) return no_result(watch);

  result_tree tree;
  result_tree_node& root = get_child_node(tree, cut_at_first_blank(*key), first);
  flow_context flow{.db = db, .lines = 1};
  flow_expand(flow, first, root.children, fall_through::allowed);

  query_outcome outcome = finish_query(db, tree, watch, {.view = view});
  if (outcome.result) outcome.result->key = source_file;
  return outcome;
}

}  // namespace qrx
