#include "query/result_tree.h"

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "query/key_decoding.h"
#include "repository/component_keys.h"
#include "repository/navigation.h"
#include "support/kr_format.h"
#include "support/kr_text.h"

namespace qrx {

struct tree_level {
  zone_vector<zone_ptr<result_tree_node>> nodes;
  kr_tree by_label = kr_tinit();

  // Thousands of nodes may share a label, as jobs of one name do. The first entry with that label
  // stands for it here.
  std::map<std::pair<const KR_TNODE*, dbkey>, result_tree_node*> by_label_and_object;
};

namespace {

// A kr tree takes no empty key. This one sorts where an empty one would.
constexpr const char* empty_text_key = "\x01";

std::string_view tree_key(std::string_view text) { return text.empty() ? empty_text_key : text; }

result_tree_node& add_child_node(tree_level& level, std::string_view label, dbkey object) {
  result_tree_node& node =
      *level.nodes.emplace_back(make_zone<result_tree_node>(std::string(label), object));
  const char* key = node.label.empty() ? empty_text_key : node.label.c_str();
  kr_tinsert_dup(level.by_label.get(), key, &node);
  level.by_label_and_object[{kr_tfind(level.by_label.get(), key), object}] = &node;
  return node;
}

std::optional<std::string> source_order_key(cs_handle* db, dbkey construct) {
  const std::string key = read_record_key(db, construct).value_or("");
  const auto file_code = key_file_code(key);
  const auto program_code = key_program_code(key);
  if (!file_code || !program_code) return std::nullopt;
  const std::string_view line = cut_at_first_blank(key);
  const std::string_view column = cut_at_first_blank(text_after(key, ' ').value_or(""));
  return formatted("%6s%6s%6s%6s", *file_code, *program_code, line, column);
}

// Keeps the cells whose positions are the values of `order`, in its order.
void rearrange_cells(result_tree_node& node, const KR_TREE* order) {
  zone_vector<zone_ptr<result_object_cell>> cells;
  node.cell_of_object.clear();
  for (const KR_TNODE& entry : nodes_of(order)) {
    const auto& cell = cells.emplace_back(std::move(node.cells[node_value<std::size_t>(entry)]));
    node.cell_of_object.emplace(cell->object, cell.get());
  }
  node.cells = std::move(cells);
}

}  // namespace

// Takes the levels apart one at a time: left to their destructors they would nest as deep as the
// tree is.
void free_result_tree(tree_level* level) {
  std::vector<tree_level*> pending;
  const auto detach = [&](result_tree& tree) {
    if (tree.level) pending.push_back(tree.level.release());
  };
  if (level != nullptr) pending.push_back(level);
  while (!pending.empty()) {
    const zone_ptr<tree_level> current(pending.back());
    pending.pop_back();
    for (const auto& node : current->nodes) {
      detach(node->children);
      for (const auto& cell : node->cells) detach(cell->children);
    }
  }
}

result_tree_node* find_child_node(result_tree& tree, std::string_view label, dbkey object) {
  if (!tree.level) return nullptr;
  const KR_TNODE* first = kr_tfind(tree.level->by_label.get(), tree_key(label));
  auto& nodes = tree.level->by_label_and_object;
  if (const auto found = nodes.find({first, object}); found != nodes.end()) return found->second;

  const auto pure_label = nodes.find({first, 0});
  if (pure_label == nodes.end()) return nullptr;
  result_tree_node* node = pure_label->second;
  node->object = object;
  nodes.erase(pure_label);
  nodes[{first, object}] = node;
  return node;
}

result_tree_node& get_child_node(result_tree& tree, std::string_view label, dbkey object) {
  if (result_tree_node* node = find_child_node(tree, label, object)) return *node;
  if (!tree.level) tree.level.reset(zone_new<tree_level>());
  return add_child_node(*tree.level, label, object);
}

std::size_t count_child_nodes(const result_tree& tree) {
  return tree.level ? tree.level->nodes.size() : 0;
}

node_range child_entries(const result_tree& tree) {
  return nodes_of(tree.level ? tree.level->by_label.get() : nullptr);
}

result_object_cell* add_object_to_node(cs_handle* db, result_tree_node& node, dbkey object) {
  const dbkey shown = expansion_origin(db, object);
  if (shown == 0) return nullptr;
  result_object_cell*& cell = node.cell_of_object[shown];
  if (cell == nullptr) cell = node.cells.emplace_back(make_zone<result_object_cell>(shown)).get();
  return cell;
}

void add_objects_to_node(cs_handle* db, result_tree_node& node, std::span<const dbkey> objects) {
  for (const dbkey object : objects) add_object_to_node(db, node, object);
}

void repoint_cell(result_tree_node& node, result_object_cell& cell, dbkey object) {
  const auto known = node.cell_of_object.find(cell.object);
  if (known != node.cell_of_object.end() && known->second == &cell) {
    node.cell_of_object.erase(known);
  }
  cell.object = object;
  node.cell_of_object.emplace(object, &cell);
}

bool sort_construct_cells(cs_handle* db, result_tree_node& node) {
  const kr_tree order = kr_tinit();
  for (std::size_t position = 0; position < node.cells.size(); ++position) {
    const std::optional<std::string> key = source_order_key(db, node.cells[position]->object);
    if (!key || kr_tstore_value(order.get(), *key, position) == nullptr) return false;
  }
  rearrange_cells(node, order.get());
  return true;
}

void sort_cells_by_name(cs_handle* db, result_tree_node& node) {
  const kr_tree order = kr_tinit();
  for (std::size_t position = 0; position < node.cells.size(); ++position) {
    if (const auto key = read_record_key(db, node.cells[position]->object)) {
      kr_tstore_value(order.get(), tree_key(cut_at_first_blank(*key)), position);
    }
  }
  rearrange_cells(node, order.get());
}

}  // namespace qrx
