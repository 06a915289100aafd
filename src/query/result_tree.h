// The tree that a query fills before it is flattened into lines.
//
//   result_tree          nodes in the bytewise order of their labels
//   result_tree_node     a label, perhaps an object of its own, a tree below it, and cells
//   result_object_cell   an object, and a tree below it
//
// The label of a top node only gives it its place; what shows is its object. A tree owns all that
// is below it, and nodes and cells keep their addresses. See grouping.h for the words in which
// queries usually build one.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/cs_types.h"
#include "platform/owner.h"
#include "support/kr_memory.h"
#include "support/kr_tree.h"

namespace qrx {

struct tree_level;

// Frees a tree of any depth.
void free_result_tree(tree_level* level);

struct result_tree {
  owner<tree_level, free_result_tree> level;  // null while the tree is empty
};

struct result_object_cell {
  dbkey object = 0;  // changed only by `repoint_cell`
  result_tree children;
};

struct result_tree_node {
  std::string label;
  dbkey object = 0;  // 0 for a pure label
  result_tree children;
  zone_vector<zone_ptr<result_object_cell>> cells;  // in order of addition
  std::unordered_map<dbkey, result_object_cell*> cell_of_object;
};

// The node of that label that carries the object, or for object 0 the pure label. An object that no
// such node carries moves into the pure label, if there is one. Otherwise the first gives null, and
// the second makes a node, after those that have the same label.
result_tree_node* find_child_node(result_tree& tree, std::string_view label, dbkey object = 0);
result_tree_node& get_child_node(result_tree& tree, std::string_view label, dbkey object = 0);

std::size_t count_child_nodes(const result_tree& tree);

// The nodes in their order, each as `node_value<result_tree_node>` of an entry.
node_range child_entries(const result_tree& tree);

// The object's cell, appended unless the node has one. A construct that is expanded from a
// copybook's stands for that one. Null when the record cannot be read.
result_object_cell* add_object_to_node(cs_handle* db, result_tree_node& node, dbkey object);
void add_objects_to_node(cs_handle* db, result_tree_node& node, std::span<const dbkey> objects);

// Makes one of the node's cells show another object. It keeps its place and its children.
void repoint_cell(result_tree_node& node, result_object_cell& cell, dbkey object);

// Orders the cells by file, program, line and column. False, and the order stays, when two are in
// the same place or one has none.
bool sort_construct_cells(cs_handle* db, result_tree_node& node);

// Orders the cells by the first word of their keys, and keeps only the first cell of each word.
void sort_cells_by_name(cs_handle* db, result_tree_node& node);

}  // namespace qrx
