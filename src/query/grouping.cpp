/*
 * Puts records into a result tree as labelled groups and sorts constructs by the source file in
 * which they lie. The adders rest on get_child_node, which gives the node for a label, so calls
 * that repeat a label fill one group. Functions that place a record below its file look the file
 * up first and add nothing when there is none. Where a function returns a bool, false speaks of
 * the starting record or its list of links, not of single constructs that were passed over.
 */
#include "query/grouping.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "engine/cs_links.h"
#include "query/object_arrays.h"
#include "repository/component_model.h"
#include "repository/navigation.h"

namespace qrx {
namespace {

const auto& model = component_schema;

}  // namespace

result_tree_node* record_node(cs_handle* db, result_tree& tree, dbkey record) {
  const std::optional<std::string> key = read_record_key(db, record);
  return key ? &get_child_node(tree, *key, record) : nullptr;
}

result_tree_node* source_file_node(cs_handle* db, result_tree& tree, dbkey record) {
  const std::optional<source_file> file = find_source_file_of_object(db, record);
  return file ? &get_child_node(tree, file->name, file->record) : nullptr;
}

result_object_cell* add_under(cs_handle* db, group_parent parent, std::string_view label,
                              dbkey record) {
  // Tested before the group is requested, so record 0 leaves no empty group behind. For any other
  // record the group is made first, even if the record then gives no cell.
  if (record == 0) return nullptr;
  return add_object_to_node(db, get_child_node(parent.children, label), record);
}

result_tree_node* add_under(cs_handle* db, group_parent parent, std::string_view label,
                            std::span<const dbkey> records) {
  if (records.empty()) return nullptr;
  result_tree_node& group = get_child_node(parent.children, label);
  add_objects_to_node(db, group, records);
  return &group;
}

result_tree_node* add_related_under(cs_handle* db, group_parent parent, dbkey record,
                                    relation_type_handle relation) {
  return add_under(db, parent, relation->name, related(db, record, relation));
}

void add_related_under(cs_handle* db, group_parent parent, dbkey record,
                       relation_type_handle relation, entity_type_handle type) {
  add_under(db, parent, relation->name, related(db, record, relation, type));
}

void add_related_under(cs_handle* db, group_parent parent, dbkey record,
                       std::initializer_list<relation_type_handle> relations) {
  for (const relation_type_handle relation : relations) {
    add_related_under(db, parent, record, relation);
  }
}

result_object_cell* add_under_file_of(cs_handle* db, result_tree& tree, dbkey record,
                                      std::string_view label, dbkey shown) {
  result_tree_node* file = source_file_node(db, tree, record);
  return file != nullptr ? add_under(db, *file, label, shown) : nullptr;
}

void add_members_of_steps(cs_handle* db, group_parent parent, std::span<const dbkey> steps) {
  for (const dbkey step : steps) {
    // The partners are found over isDefinedBy but shown as isExecutedBy, because whatever defines
    // the step is what runs the object that the step executes. All steps share the one group.
    add_under(db, parent, model.isExecutedBy->name, related(db, step, model.isDefinedBy));
  }
}

bool group_constructs_by_source_file(cs_handle* db, relation_type_handle relation,
                                     result_tree& tree, dbkey record, std::string_view label) {
  // The relation points from the construct to the record, so from the record it is followed by its
  // inverse. The label keeps the forward name.
  const dbkey_list constructs = related(db, record, relation->inverse, model.Construct);
  for (const dbkey construct : constructs) {
    add_under_file_of(db, tree, construct, label.empty() ? relation->name : label, construct);
  }
  return !constructs.failed();
}

bool group_uses_of_unresolved_object(cs_handle* db, result_tree& tree, dbkey object) {
  // Reading the object first tells one that cannot be read, which gives false, from one without
  // links, which gives true and adds nothing.
  if (!read_record(db, object)) return false;
  const link_list links = cs_findall(db, object, with_relations);
  for (const typed_link& link : links) {
    if (!is_of_type(db, link.partner, model.Construct)) continue;
    if (auto* cell = add_under_file_of(db, tree, link.partner, model.contains->name, object)) {
      add_under(db, *cell, link.relation->name, link.partner);
    }
  }
  return !links.failed();
}

// Works in two passes: the first collects the keys of the records in one tree per source file, the
// second turns each tree back into records. A file stays in the result even when none of its
// records is a construct.
std::vector<file_constructs> constructs_by_source_file(cs_handle* db,
                                                       std::span<const dbkey> records) {
  struct file_keys {
    source_file file;
    kr_tree keys = kr_tinit();
  };
  std::vector<file_keys> groups;
  const kr_tree group_of_name = kr_tinit();
  for (const dbkey record : records) {
    const std::optional<source_file> file = find_source_file_of_object(db, record);
    if (!file) continue;
    // The tree maps a file name to an index in groups. The size is stored just before the push, so
    // it is the index of the new group: with two groups present, a third file gets 2. A name
    // already stored keeps its index and adds no group.
    if (kr_tstore_value(group_of_name.get(), file->name, groups.size())) groups.push_back({*file});
    if (const KR_TNODE* entry = kr_tfind(group_of_name.get(), file->name)) {
      const file_keys& group = groups[node_value<std::size_t>(*entry)];
      kr_tstore(group.keys.get(), read_record_key(db, record).value_or(""));
    }
  }

  std::vector<file_constructs> files;
  // Walking the tree instead of the vector gives the files in name order, not in the order in
  // which they were met.
  for (const KR_TNODE& entry : nodes_of(group_of_name.get())) {
    const file_keys& group = groups[node_value<std::size_t>(entry)];
    files.push_back({group.file, find_records_by_keys(db, model.Construct, group.keys.get())});
  }
  return files;
}

}  // namespace qrx
