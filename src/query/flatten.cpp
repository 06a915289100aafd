#include "query/flatten.h"

#include <cstdint>
#include <variant>
#include <vector>

#include "repository/component_model.h"
#include "repository/navigation.h"

namespace qrx {
namespace {

// A node or a cell whose lines are still to be written. Only top nodes have indent 0.
struct pending_entry {
  std::variant<result_tree_node*, result_object_cell*> entry;
  std::int32_t indent = 0;
};

// Both walks here keep a stack of their own, so a tree may be of any depth.
struct flattening {
  cs_handle* db;
  query_result& result;
  std::vector<pending_entry> stack;
  std::vector<pending_entry> met;  // below the entry at hand, in line order
};

void write_label(flattening& flat, const std::string& label, std::int32_t indent) {
  flat.result.items.push_back({line_kind::label, {.indent = indent, .label = label}});
}

void write_object(flattening& flat, dbkey object, std::int32_t indent) {
  flat.result.items.push_back({line_kind::object, {.indent = indent, .object = object}});
}

void meet_children(flattening& flat, const result_tree& tree, std::int32_t indent) {
  for (const KR_TNODE& entry : child_entries(tree)) {
    flat.met.push_back({&node_value<result_tree_node>(entry), indent});
  }
}

void meet_cells(flattening& flat, result_tree_node& node, std::int32_t indent) {
  if (node.cells.size() > 1 &&
      is_of_type(flat.db, node.cells.front()->object, component_schema.Construct)) {
    sort_construct_cells(flat.db, node);
  }
  for (const auto& cell : node.cells) flat.met.push_back({cell.get(), indent});
}

void write_entry(flattening& flat, result_tree_node& node, std::int32_t indent) {
  const bool labelled = indent > 0;
  if (labelled) write_label(flat, node.label, indent);
  std::int32_t last_indent = indent;
  if (node.object != 0) {
    if (labelled) last_indent += indent_step;
    write_object(flat, node.object, last_indent);
  }
  meet_children(flat, node.children, last_indent + indent_step);
  meet_cells(flat, node, indent + indent_step);
}

void write_entry(flattening& flat, const result_object_cell& cell, std::int32_t indent) {
  write_object(flat, cell.object, indent);
  meet_children(flat, cell.children, indent + indent_step);
}

// False when all is written.
bool write_next_entry(flattening& flat) {
  flat.stack.insert(flat.stack.end(), flat.met.rbegin(), flat.met.rend());
  flat.met.clear();
  if (flat.stack.empty()) return false;
  const pending_entry next = flat.stack.back();
  flat.stack.pop_back();
  std::visit([&](auto* entry) { write_entry(flat, *entry, next.indent); }, next.entry);
  return true;
}

}  // namespace

std::size_t count_tree_lines(const result_tree& tree) {
  std::size_t lines = 0;
  std::vector<const result_tree*> pending{&tree};
  while (!pending.empty()) {
    const result_tree* current = pending.back();
    pending.pop_back();
    if (current != &tree) lines += count_child_nodes(*current);  // their labels
    for (const KR_TNODE& entry : child_entries(*current)) {
      const auto& node = node_value<result_tree_node>(entry);
      lines += (node.object != 0 ? 1 : 0) + node.cells.size();
      pending.push_back(&node.children);
      for (const auto& cell : node.cells) pending.push_back(&cell->children);
    }
  }
  return lines;
}

void flatten_result_tree(cs_handle* db, query_result& result, result_tree& tree) {
  flattening flat{db, result};
  meet_children(flat, tree, 0);
  while (write_next_entry(flat)) {
  }
}

}  // namespace qrx
