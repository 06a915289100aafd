// The words in which queries say what goes where in a result tree.
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "engine/cs_types.h"
#include "query/key_decoding.h"
#include "query/result_tree.h"

namespace qrx {

// What a group can be put under: a node, a cell, or the tree below either.
struct group_parent {
  result_tree& children;

  group_parent(result_tree& tree) : children(tree) {}
  group_parent(result_tree_node& node) : children(node.children) {}
  group_parent(result_object_cell& cell) : children(cell.children) {}
};

// The top node that carries the record and is labelled with its key; null when it cannot be read.
result_tree_node* record_node(cs_handle* db, result_tree& tree, dbkey record);

// The top node of the source file in which the record lies; null when there is none.
result_tree_node* source_file_node(cs_handle* db, result_tree& tree, dbkey record);

// Adds the record to the group of that label, and gives its cell. Null for a record that cannot be
// read, and for record 0, which makes no group.
result_object_cell* add_under(cs_handle* db, group_parent parent, std::string_view label,
                              dbkey record);

// Adds the records, and gives the group's node. Null for an empty list, which makes no group.
result_tree_node* add_under(cs_handle* db, group_parent parent, std::string_view label,
                            std::span<const dbkey> records);

// The same for the record's partners over a relation, under the relation's name.
result_tree_node* add_related_under(cs_handle* db, group_parent parent, dbkey record,
                                    relation_type_handle relation);

// Only the partners of one type; a group for each of several relations.
void add_related_under(cs_handle* db, group_parent parent, dbkey record,
                       relation_type_handle relation, entity_type_handle type);
void add_related_under(cs_handle* db, group_parent parent, dbkey record,
                       std::initializer_list<relation_type_handle> relations);

// Adds `shown` to the group of that label below the source file in which `record` lies, and gives
// its cell. Null without such a file, and as for `add_under`.
result_object_cell* add_under_file_of(cs_handle* db, result_tree& tree, dbkey record,
                                      std::string_view label, dbkey shown);

// Under "isExecutedBy", the jobs and procedures that the steps belong to.
void add_members_of_steps(cs_handle* db, group_parent parent, std::span<const dbkey> steps);

// The constructs that have the relation to the record, each under the label below its source file.
// The label is the relation's name unless one is given. False when the links cannot be read.
bool group_constructs_by_source_file(cs_handle* db, relation_type_handle relation,
                                     result_tree& tree, dbkey record, std::string_view label = {});

// Every construct that is linked to the object: source file, "contains", the object, the relation
// as the object sees it, the construct. False when the links cannot be read.
bool group_uses_of_unresolved_object(cs_handle* db, result_tree& tree, dbkey object);

inline constexpr std::string_view tagged_source_label = "hasTaggedSourceAt";

struct file_constructs {
  source_file file;
  dbkey_list constructs;  // in key order
};

// The source files in which the records lie, in name order, each with those that are constructs.
std::vector<file_constructs> constructs_by_source_file(cs_handle* db,
                                                       std::span<const dbkey> records);

}  // namespace qrx
