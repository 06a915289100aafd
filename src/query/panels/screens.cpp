// The panels of BMS and MFS screens.
#include "query/grouping.h"
#include "query/object_arrays.h"
#include "query/panels/declarations.h"
#include "query/panels/panels.h"
#include "query/storage_overlap.h"
#include "repository/component_model.h"
#include "repository/navigation.h"

namespace qrx {
namespace {

const auto& model = component_schema;

// The record alone if it is of the type; otherwise it is a name, and means its instances.
dbkey_list objects_meant(cs_handle* db, dbkey record, entity_type_handle type) {
  // A record of the type becomes a list of one, so callers can loop in the same way over a single
  // object and over the instances of a name.
  return is_of_type(db, record, type) ? single_object_array(record)
                                      : related(db, record, model.hasInstances);
}

// Puts the map under its source file, then its fields and symbolic buffers below it. Without a
// declaration to hang them on, nothing is added for the map.
void add_map(cs_handle* db, result_tree& tree, dbkey map) {
  result_object_cell* cell = add_declaration_of_part(db, tree, map, model.contains->name);
  if (cell == nullptr) return;
  dbkey_list fields = related(db, map, model.defines);
  // The list is filtered in place, so this has to come before the fields are added.
  drop_digit_keys(db, fields);
  add_under(db, *cell, model.defines->name, fields);
  // What is shown for a buffer is its top data field, not the record that the relation leads to.
  for (const dbkey buffer : related(db, map, model.hasSymbolicBuffer)) {
    add_under(db, *cell, model.hasSymbolicBuffer->name, top_data_field(db, buffer));
  }
}

// The label stands even where none of the users is a program.
void add_map_users(const panel_context& context, result_tree& tree, dbkey map,
                   relation_type_handle relation) {
  dbkey_list users = related(context.db, map, relation);
  // This test comes before the filter on purpose: after it, a map whose users are all of other
  // types would lose its label.
  if (users.empty()) return;
  keep_records_of_type(context.db, users, model.Program);
  result_tree_node& top = get_child_node(tree, context.key, map);
  add_objects_to_node(context.db, get_child_node(top.children, relation->name), users);
}

}  // namespace

result_tree panel_bms_mapset(const panel_context& context, dbkey name) {
  cs_handle* db = context.db;
  result_tree tree;
  for (const dbkey mapset : related(db, name, model.hasInstances)) {
    // A mapset without a declaration line is passed over, and the others are still shown.
    if (auto* cell = add_declaration(db, tree, mapset)) {
      add_related_under(db, *cell, mapset, model.defines);
    }
  }
  return tree;
}

result_tree panel_bms_map(const panel_context& context, dbkey map_or_name) {
  result_tree tree;
  const dbkey_list maps = objects_meant(context.db, map_or_name, model.BMSMap);
  // When the maps cannot be read, the tree stays empty instead of showing the users alone.
  if (maps.failed()) return tree;
  for (const dbkey map : maps) add_map(context.db, tree, map);
  // The users are read from the record that was asked for, not from the maps found above. A name
  // gives the users linked to the name, and a map given itself gives its own.
  add_map_users(context, tree, map_or_name, model.isSentBy);
  add_map_users(context, tree, map_or_name, model.isReceivedBy);
  return tree;
}

result_tree panel_bms_field(const panel_context& context, dbkey field_or_name) {
  cs_handle* db = context.db;
  dbkey_list fields = objects_meant(db, field_or_name, model.BMSField);
  // This applies to both results of `objects_meant`, so a field given itself must also pass as an
  // instance.
  keep_instances(db, fields);
  result_tree tree;
  for (const dbkey field : fields) {
    if (auto* cell = add_declaration_of_part(db, tree, field, model.declares->name)) {
      add_related_under(db, *cell, field, model.hasSymbolicField);
    }
  }
  return tree;
}

result_tree panel_mfs_object(const panel_context& context, dbkey name) {
  cs_handle* db = context.db;
  result_tree tree;
  for (const dbkey object : related(db, name, model.hasInstances)) {
    result_object_cell* cell = add_declaration(db, tree, object);
    if (cell == nullptr) continue;
    // Each message is represented by the first construct that declares it, so the group holds
    // statements and not the message records.
    for (const dbkey message : related(db, object, model.isLogicallyRepresentedAs)) {
      add_under(db, *cell, model.isLogicallyRepresentedAs->name,
                first_related(db, message, model.isDeclaredBy, model.Construct));
    }
  }
  return tree;
}

}  // namespace qrx
