/*
 * Builds a tree of missing components with their users grouped by relation, and turns it into a
 * query outcome. Both queries go through `add_missing_component`, which makes the component's node
 * and hands a fixed list of relations to `add_users` one by one. The `read_watch` is made before
 * the first read and passed to whatever forms the outcome, so new reads belong after it.
 */
#include "query/missing_components.h"

#include "query/grouping.h"
#include "query/object_arrays.h"
#include "repository/component_model.h"
#include "repository/navigation.h"

namespace qrx {
namespace {

const auto& model = component_schema;

bool is_run_by_steps(entity_type_handle type) {
  return type == model.SourceFile || type == model.UnqualifiedJCLProcedure ||
         type == model.UnqualifiedJCLJob;
}

void add_users(cs_handle* db, result_tree_node& node, entity_type_handle type,
               relation_type_handle relation) {
  const dbkey_list users = related_components(db, node.object, relation);
  // Leaves out this relation and its inverse; the component's other relations are still added.
  if (users.failed()) return;
  if (relation == model.hasUnresolved && type == model.SourceFile) {
    // A step may execute the file under an unresolved name. The aliases themselves are not shown,
    // only the jobs and procedures of the steps that execute them.
    for (const dbkey alias : users) {
      add_members_of_steps(db, node, related(db, alias, model.isExecutedBy));
    }
  } else if (relation == model.isExecutedBy && is_run_by_steps(type)) {
    add_members_of_steps(db, node, users);
  } else {
    add_under(db, node, relation->name, users);
  }
  // The relation is followed the other way as well, so the component's own links appear under the
  // inverse's name, even when it has no users here.
  const relation_type_handle inverse = relation->inverse;
  add_under(db, node, inverse->name, related_components(db, node.object, inverse));
}

void add_missing_component(cs_handle* db, result_tree& tree, dbkey component) {
  result_tree_node* node = record_node(db, tree, component);
  if (node == nullptr) return;
  const entity_type_handle type = type_of(db, component);
  for (const relation_type_handle relation :
       {model.isIncludedBy, model.isExecutedBy, model.sends, model.receives, model.isCalledBy,
        model.isLinkedToBy, model.isTransferredToBy, model.isInvokedBy, model.references,
        model.hasViews, model.hasUnresolved}) {
    add_users(db, *node, type, relation);
  }
}

}  // namespace

query_outcome query_missing_components(cs_handle* db, outline_view view) {
  if (db == nullptr) return {};
  const read_watch watch;
  const dbkey mark = find_required_record(db, model.SystemInfo, missing_component_class);
  const dbkey_list components = related(db, mark, model.are);
  // The watch goes along because a database without the mark record must come out as unreadable,
  // not just as one where nothing is missing.
  if (components.empty()) return no_result(watch);

  result_tree tree;
  for (const dbkey component : components) add_missing_component(db, tree, component);
  return finish_query(db, tree, watch, {.view = view});
}

query_outcome query_missing_component_users(const panel_context& context, dbkey component) {
  if (context.db == nullptr) return {};
  const read_watch watch;
  result_tree tree;
  add_missing_component(context.db, tree, component);
  query_outcome outcome = finish_query(context.db, tree, watch, {.fewest_lines = 1});
  if (outcome.result) {
    outcome.result->class_label = missing_component_label;
    outcome.result->key = context.key;
  }
  return outcome;
}

}  // namespace qrx
