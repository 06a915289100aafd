// The panels of DB2 and IMS databases.
#include "query/grouping.h"
#include "query/object_arrays.h"
#include "query/panels/declarations.h"
#include "query/panels/panels.h"
#include "repository/component_model.h"
#include "repository/navigation.h"

namespace qrx {
namespace {

const auto& model = component_schema;

}  // namespace

// The name's own record and its instances all feed one tree. Statements that read the object are
// labelled as references and those that update it as modifications, so the labels differ from the
// relations that are read.
result_tree panel_db2_object(const panel_context& context, dbkey name) {
  cs_handle* db = context.db;
  result_tree tree;
  for (const dbkey object : object_and_instances(db, name)) {
    group_constructs_by_source_file(db, model.defines, tree, object);
    group_constructs_by_source_file(db, model.reads, tree, object, model.references->name);
    group_constructs_by_source_file(db, model.updates, tree, object, model.modifies->name);
  }
  return tree;
}

result_tree panel_ims_dbd(const panel_context& context, dbkey name) {
  cs_handle* db = context.db;
  result_tree tree;
  for (const dbkey database : related(db, name, model.hasInstances)) {
    if (auto* cell = add_declaration(db, tree, database)) {
      // The views hang on the name and the defined parts on the single database. With two
      // instances, both declarations show the same views, but each its own parts.
      add_related_under(db, *cell, name, model.hasViews);
      add_related_under(db, *cell, database, model.defines);
    }
  }
  return tree;
}

result_tree panel_ims_segment(const panel_context& context, dbkey name) {
  cs_handle* db = context.db;
  result_tree tree;
  for (const dbkey segment : related(db, name, model.hasInstances)) {
    result_object_cell* cell = add_declaration(db, tree, segment);
    const dbkey database = first_related(db, segment, model.isDefinedBy);
    // The declaration is already in the tree at this point. A segment without a database therefore
    // keeps its declaring statement, with nothing below it.
    if (cell == nullptr || database == 0) continue;
    add_under(db, *cell, model.isDefinedBy->name, database);
    add_related_under(db, *cell, segment, model.defines);
  }
  return tree;
}

result_tree panel_ims_field(const panel_context& context, dbkey name) {
  result_tree tree;
  for (const dbkey field : related(context.db, name, model.hasInstances)) {
    // A field is shown through the whole that defines it: that whole stands between the source
    // file and the field's declaring statement.
    add_declaration_of_part(context.db, tree, field, model.declares->name);
  }
  return tree;
}

result_tree panel_ims_pcb(const panel_context& context, dbkey name) {
  cs_handle* db = context.db;
  result_tree tree;
  for (const dbkey pcb : related(db, name, model.hasInstances)) {
    if (auto* cell = add_declaration(db, tree, pcb)) {
      // Read from the instance and not from the name, so each declaration shows what that PCB is a
      // view of.
      add_related_under(db, *cell, pcb, model.isViewOf);
    }
  }
  return tree;
}

}  // namespace qrx
