// The panels of data fields, condition names and literals.
#include "query/data_fields.h"
#include "query/grouping.h"
#include "query/object_arrays.h"
#include "query/panels/panels.h"
#include "query/storage_overlap.h"
#include "repository/component_model.h"
#include "repository/navigation.h"

namespace qrx {
namespace {

const auto& model = component_schema;

// Stops at the first list that cannot be read.
void add_using_statements(cs_handle* db, result_tree& tree, dbkey item) {
  for (const relation_type_handle relation :
       {model.references, model.modifies, model.calls, model.linksTo, model.transfersTo,
        model.sends, model.receives}) {
    // What the earlier relations have added stays in the tree.
    if (!group_constructs_by_source_file(db, relation, tree, item)) return;
  }
}

// Goes through the fields in their order and, within a field, through the relations, declarations
// first. Unlike add_using_statements it ignores the result of each grouping, so a list that cannot
// be read does not keep the later relations from being tried.
result_tree statements_of(cs_handle* db, const dbkey_list& fields) {
  result_tree tree;
  for (const dbkey field : fields) {
    for (const relation_type_handle relation :
         {model.declares, model.references, model.modifies, model.sends, model.receives,
          model.calls, model.linksTo, model.transfersTo}) {
      group_constructs_by_source_file(db, relation, tree, field);
    }
  }
  return tree;
}

result_tree structure_of(cs_handle* db, const dbkey_list& fields) {
  result_tree tree;
  for (const dbkey field : fields) data_field_structure(db, tree, field);
  return tree;
}

// Chooses between three sources. A record that is not a data field stands for a name, and its
// instances are taken. A data field in the structure view stands for itself alone. What is left, a
// field in another view or record 0 in any view, is looked up by the key that was asked for.
dbkey_list fields_meant(const panel_context& context, dbkey field, data_field_view view) {
  if (field != 0 && !is_of_type(context.db, field, model.DataField)) {
    return related(context.db, field, model.hasInstances);
  }
  if (field != 0 && view == data_field_view::structure) return single_object_array(field);
  return data_name_instances(context.db, context.key);
}

dbkey_list conditions_meant(cs_handle* db, dbkey condition) {
  if (is_of_type(db, condition, model.ConditionalValue)) return single_object_array(condition);
  dbkey_list conditions = related(db, condition, model.hasInstances);
  // A name can have instances of several kinds of owner; this narrows them, while a condition that
  // was given directly is taken as it is.
  keep_program_members(db, conditions);
  return conditions;
}

// A copybook's line declares a condition in each program that includes it, and each of those
// belongs to a field of its own. One stands for all the fields of that name.
void add_condition(cs_handle* db, result_tree& tree, dbkey condition, dbkey declaration) {
  auto* cell = add_under_file_of(db, tree, declaration, model.declares->name, declaration);
  if (cell == nullptr) return;
  const dbkey_list field = single_object_array(parent_of_88_level(db, condition));
  // Conditions from several programs can reach this cell through one copybook line. Their fields
  // gather call by call, so the group is sorted again after each.
  if (result_tree_node* fields = add_under(db, *cell, model.is88LevelOf->name, field)) {
    sort_cells_by_name(db, *fields);
  }
}

}  // namespace

result_tree panel_data_field(const panel_context& context, dbkey field, data_field_view view) {
  cs_handle* db = context.db;
  const entity_type_handle type = type_of(db, field);
  // These two types are not looked up by name and have no views of their own: the record's
  // statements are shown whatever the view.
  if (type == model.SystemVariable || type == model.MnemonicName) {
    return statements_of(db, single_object_array(field));
  }
  dbkey_list fields = fields_meant(context, field, view);
  if (view == data_field_view::structure) return structure_of(db, fields);
  if (view == data_field_view::storage_use) {
    // The expansion must come before the filter. Otherwise a field that is dropped as unused would
    // take with it the overlapping fields that are found through it.
    fields = expand_overlapping_fields(db, fields);
    keep_used_fields(db, fields);
  }
  return statements_of(db, fields);
}

result_tree panel_conditional_value(const panel_context& context, dbkey condition) {
  cs_handle* db = context.db;
  result_tree tree;
  for (const dbkey value : conditions_meant(db, condition)) {
    const dbkey_list declarations = related(db, value, model.isDeclaredBy, model.Construct);
    // Skips this value with its using statements too; the other values are still shown.
    if (declarations.failed()) continue;
    for (const dbkey declaration : declarations) add_condition(db, tree, value, declaration);
    add_using_statements(db, tree, value);
  }
  return tree;
}

result_tree panel_literal(const panel_context& context, dbkey literal) {
  result_tree tree;
  group_constructs_by_source_file(context.db, model.references, tree, literal);
  return tree;
}

}  // namespace qrx
