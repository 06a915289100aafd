// The panels of CICS tables and of the transactions and files that they define.
#include <optional>

#include "query/grouping.h"
#include "query/key_decoding.h"
#include "query/object_arrays.h"
#include "query/panels/panels.h"
#include "repository/component_model.h"
#include "repository/navigation.h"

namespace qrx {
namespace {

const auto& model = component_schema;

// An entry whose file contains nothing is left out.
void add_file_entry(cs_handle* db, result_tree& tree, dbkey dd, dbkey entry) {
  const std::optional<source_file> file = find_source_file_of_object(db, entry);
  const dbkey table = file ? first_related(db, file->record, model.contains) : 0;
  // A missing source file and one without contents both arrive here as 0. The test stands before
  // get_child_node, so that an entry that is left out does not leave a bare file line in the tree.
  if (table == 0) return;
  result_tree_node& top = get_child_node(tree, file->name, file->record);
  result_object_cell* cell = add_under(db, top, model.contains->name, table);
  if (cell != nullptr) cell = add_under(db, *cell, model.defines->name, entry);
  if (cell == nullptr) return;
  for (const relation_type_handle relation :
       {model.references, model.isReadBy, model.isUpdatedBy}) {
    // The users are read from the DD, but they are shown below the entry that defines it.
    add_under(db, *cell, relation->name, related_components(db, dd, relation));
  }
}

}  // namespace

// The tree runs from the containing file through the table to what the table defines and
// references. It stays empty when there is no line for the file.
result_tree panel_cics_table(const panel_context& context, dbkey table) {
  cs_handle* db = context.db;
  result_tree tree;
  result_tree_node* file = record_node(db, tree, first_related(db, table, model.isContainedIn));
  if (file == nullptr) return tree;
  if (auto* cell = add_under(db, *file, model.contains->name, table)) {
    add_related_under(db, *cell, table, {model.defines, model.references});
  }
  return tree;
}

result_tree panel_cics_transaction(const panel_context& context, dbkey transaction) {
  cs_handle* db = context.db;
  result_tree tree;
  for (const dbkey entry : related(db, transaction, model.isDefinedBy, model.Construct)) {
    if (auto* cell = add_under_file_of(db, tree, entry, model.defines->name, entry)) {
      // Read from the transaction and not from the entry, so a transaction with two defining
      // entries shows the same invoked components below both.
      add_related_under(db, *cell, transaction, model.invokes);
    }
  }
  return tree;
}

result_tree panel_fct_dd(const panel_context& context, dbkey dd) {
  result_tree tree;
  for (const dbkey entry : related(context.db, dd, model.isDefinedBy, model.Construct)) {
    // The DD goes along with the entry because the entry leads to the file and table, the DD to
    // the users.
    add_file_entry(context.db, tree, dd, entry);
  }
  return tree;
}

}  // namespace qrx
