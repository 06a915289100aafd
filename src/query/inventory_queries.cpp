/*
 * Answers three listings that start from no single chosen object: unresolved objects, constructs
 * of unknown types and the hits of a search for tags. Each starts a read_watch, gathers records,
 * groups them by source file and passes the tree to finish_query. The first two leave early when
 * there is nothing to build from, while the third goes on to finish_query even with no hits.
 */
#include "query/inventory_queries.h"

#include "engine/cs_records.h"
#include "query/grouping.h"
#include "repository/component_model.h"
#include "repository/navigation.h"
#include "repository/record_access.h"

namespace qrx {
namespace {

const auto& model = component_schema;

// Reads cs_status as the listing left it, so no other engine call may come between the two.
// Running out of memory means too_large only if the watch saw no fault.
query_outcome failed_listing(const read_watch& watch) {
  if (cs_status == cs_code::out_of_memory && !saw_fault(watch)) return {query_status::too_large};
  return {.status = query_status::unreadable, .incomplete = true};
}

}  // namespace

query_outcome query_unresolved_objects(cs_handle* db, outline_view view) {
  if (db == nullptr) return {};
  const read_watch watch;
  const dbkey_list objects = list_records_of_type(db, model.UnresolvedObject->name);
  if (objects.failed()) return failed_listing(watch);
  if (objects.empty()) return no_result(watch);

  result_tree tree;
  for (const dbkey object : objects) group_uses_of_unresolved_object(db, tree, object);
  return finish_query(db, tree, watch, {.view = view});
}

query_outcome query_unknown_constructs(cs_handle* db, outline_view view) {
  if (db == nullptr) return {};
  const read_watch watch;
  const dbkey mark = find_required_record(db, model.SystemInfo, unknown_class);
  const dbkey_list types = related(db, mark, model.are);
  if (types.empty()) return no_result(watch);

  result_tree tree;
  for (const dbkey type : types) {
    const dbkey_list constructs = related(db, type, model.identifies, model.Construct);
    // Skipped before the file is looked up, so a type without constructs makes no node for its
    // source file.
    if (constructs.empty()) continue;
    if (result_tree_node* file = source_file_node(db, tree, type)) {
      add_under(db, *file, model.contains->name, constructs);
    }
  }
  return finish_query(db, tree, watch, {.view = view});
}

query_outcome query_tagged_sources(repository_session* session, const KR_TREE* hits) {
  if (session == nullptr || hits == nullptr) return {};
  cs_handle* db = session->components.get();
  const read_watch watch;
  dbkey_list constructs;
  for (const KR_TNODE& hit : nodes_of(hits)) {
    // Entries without data are passed over. The data of the others has to begin with a tag_hit.
    if (hit.data != nullptr) constructs.push_back(node_value<tag_hit>(hit).construct);
  }

  result_tree tree;
  for (const file_constructs& group : constructs_by_source_file(db, constructs)) {
    result_tree_node& file = get_child_node(tree, group.file.name, group.file.record);
    add_under(db, file, tagged_source_label, group.constructs);
  }
  return finish_query(db, tree, watch, {.view = outline_view{display_mode::expanded, 0}});
}

}  // namespace qrx
