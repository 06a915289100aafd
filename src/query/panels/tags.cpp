// The panels of tags and of the constructs that they collect.
#include "query/grouping.h"
#include "query/panels/panels.h"
#include "repository/component_model.h"
#include "repository/navigation.h"

namespace qrx {
namespace {

const auto& model = component_schema;

}  // namespace

result_tree panel_tag(const panel_context& context, dbkey tag) {
  cs_handle* db = context.db;
  result_tree tree;
  // The members are read before the top node is made, so a failed read leaves the tree empty and
  // not with a bare heading.
  const dbkey_list members = related(db, tag, model.hasCollection);
  if (members.failed()) return tree;
  result_tree_node& top = get_child_node(tree, context.key, tag);
  add_related_under(db, top, tag, {model.hasRelated, model.belongsTo});
  for (const auto& [file, constructs] : constructs_by_source_file(db, members)) {
    // Skipping here keeps a file without constructs from getting a heading of its own.
    if (constructs.empty()) continue;
    if (auto* cell = add_under(db, top, "hasTaggedItemsIn", file.record)) {
      add_under(db, *cell, tagged_source_label, constructs);
    }
  }
  return tree;
}

result_tree panel_construct(const panel_context& context, dbkey construct) {
  cs_handle* db = context.db;
  result_tree tree;
  const dbkey_list tags = related(db, construct, model.isCollectedBy);
  // The tags come first because `record_node` would already put a line into the tree, and a
  // construct without tags is to show nothing.
  if (tags.empty()) return tree;
  if (auto* top = record_node(db, tree, construct)) add_under(db, *top, "isTaggedBy", tags);
  return tree;
}

}  // namespace qrx
