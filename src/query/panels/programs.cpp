// The panels of source files, programs and the parts of a program.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "query/grouping.h"
#include "query/object_arrays.h"
#include "query/panels/job_steps.h"
#include "query/panels/panels.h"
#include "query/predicates.h"
#include "repository/component_model.h"
#include "repository/components.h"
#include "repository/navigation.h"

namespace qrx {
namespace {

const auto& model = component_schema;

// Follows the alias to each source file that it resolves to, and from there to the first program
// that the file contains. Further programs in the same file are not reached this way.
dbkey_list programs_of_alias(cs_handle* db, dbkey alias) {
  dbkey_chain programs;
  for (const dbkey file : related(db, alias, model.resolvesTo)) {
    add_to_chain(programs, first_related(db, file, model.contains, model.Program));
  }
  return chain_to_array(std::move(programs));
}

// A step runs a program by its source file, or by an alias that may mean that file.
void add_executing_members(cs_handle* db, result_object_cell& cell, const dbkey_list& executed) {
  for (const dbkey record : executed) {
    // The line added is the first record that defines the step, not the step itself, so the group
    // names what runs the program.
    for (const dbkey step : related_components(db, record, model.isExecutedBy)) {
      add_under(db, cell, model.isExecutedBy->name, first_related(db, step, model.isDefinedBy));
    }
  }
}

// Links to a program end at its name; its own links start at the program.
void add_program(cs_handle* db, result_tree& tree, dbkey program, dbkey name) {
  // Builds the branch from source file to program and hangs the program's relations below it.
  // `program` and `name` are not interchangeable here: a relation read from the wrong one of the
  // two finds no links.
  result_tree_node* file = source_file_node(db, tree, program);
  if (file == nullptr) return;
  result_object_cell* cell = add_under(db, *file, model.contains->name, program);
  if (cell == nullptr) return;
  add_related_under(db, *cell, program, {model.reads, model.updates, model.calls});
  add_related_under(db, *cell, name, model.isCalledBy, model.Program);

  const dbkey_list executed = object_and_unresolved(db, file->object);
  // A failed read ends the program's lines here: the groups added so far stay, and those below,
  // from `linksTo` to `isInvokedBy`, are left out.
  if (executed.failed()) return;
  add_executing_members(db, *cell, executed);
  add_related_under(
      db, *cell, program,
      {model.linksTo, model.transfersTo, model.includes, model.sends, model.receives});
  add_related_under(db, *cell, name, model.isLinkedToBy, model.Program);
  add_related_under(db, *cell, name, model.isTransferredToBy, model.Program);
  add_under(db, *cell, model.isInvokedBy->name, related_components(db, name, model.isInvokedBy));
}

// A copybook's statement is the same in every program, so none stands above it.
void add_statement(cs_handle* db, result_tree& tree, std::string_view label, dbkey statement) {
  result_tree_node* file = source_file_node(db, tree, statement);
  if (file == nullptr) return;
  // Setting the program to 0 for a copybook sends it down the same path as a statement outside any
  // program: the statement then stands directly under the file.
  const dbkey program = is_copybook_object(db, file->object) ? 0 : program_of_object(db, statement);
  if (program == 0) {
    add_under(db, *file, label, statement);
  } else if (auto* cell = add_under(db, *file, model.contains->name, program)) {
    add_under(db, *cell, label, statement);
  }
}

// The statements and programs that use the file form one group. A list that cannot be read ends
// the file's lines there.
void add_file_use(cs_handle* db, result_object_cell& cell, dbkey file) {
  // A null type takes whatever the relation leads to; the others are narrowed to `Construct`. The
  // relation decides only where to look, since all the results go under `isReferencedBy`. A file
  // with one opening and one reading statement thus shows both in a single group.
  const std::pair<relation_type_handle, entity_type_handle> users[] = {
      {model.isDefinedBy, model.Construct}, {model.isOpenedInputBy, nullptr},
      {model.isOpenedOutputBy, nullptr},    {model.isOpenedIOBy, nullptr},
      {model.isClosedBy, nullptr},          {model.isReadBy, model.Construct},
      {model.isUpdatedBy, model.Construct}, {model.isReferencedBy, nullptr}};
  for (const auto& [relation, type] : users) {
    const dbkey_list records =
        type != nullptr ? related(db, file, relation, type) : related(db, file, relation);
    // This leaves the whole function and not just the loop, so the buffers and the assigned
    // datasets are skipped too.
    if (records.failed()) return;
    add_under(db, cell, model.isReferencedBy->name, records);
  }
  add_under(db, cell, "hasBuffers", related(db, file, model.hasRecord));
  // Each DD is first replaced by the head of its concatenation, because `concatenated_datasets`
  // only looks forward from the DD it is given. Starting from a continuing DD would miss the
  // datasets before it.
  for (const dbkey dd : heads_without_joblib(db, related(db, file, model.isAssignedTo))) {
    add_under(db, cell, model.isAssignedTo->name, concatenated_datasets(db, dd));
  }
}

}  // namespace

result_tree panel_source_file(const panel_context& context, dbkey file) {
  cs_handle* db = context.db;
  result_tree tree;
  result_tree_node& top = get_child_node(tree, context.key, file);
  // The file's contents decide the layout, not its type or name: one DB2 table, view or index
  // directly in it is enough to choose the first branch.
  if (contains_db2_object(db, file)) {
    add_related_under(db, top, file, {model.declares, model.modifies, model.references});
  } else {
    add_related_under(db, top, file, model.contains);
    add_related_under(db, top, file, model.isIncludedBy, model.Program);
  }
  return tree;
}

result_tree panel_program(const panel_context& context, dbkey name) {
  cs_handle* db = context.db;
  result_tree tree;
  // An alias leads to qualified programs, while `add_program` also needs the unqualified name for
  // the incoming links. It is therefore looked up for each program, and a program without one is
  // passed over. In the other branch the record asked for already is that name.
  if (is_of_type(db, name, model.ProgramAlias)) {
    for (const dbkey program : programs_of_alias(db, name)) {
      if (const dbkey own_name = unqualified_of_object(db, program)) {
        add_program(db, tree, program, own_name);
      }
    }
  } else {
    for (const dbkey program : related(db, name, model.hasInstances)) {
      add_program(db, tree, program, name);
    }
  }
  return tree;
}

result_tree panel_paragraph(const panel_context& context, dbkey paragraph) {
  cs_handle* db = context.db;
  result_tree tree;
  // The relations are defined from the statement's side, so the loop follows the inverse of each
  // to get from the paragraph to its statements.
  for (const relation_type_handle relation :
       {model.declares, model.goesTo, model.condGoesTo, model.performs, model.condPerforms,
        model.performsThruStart, model.condPerformsThruStart, model.performsThruEnd,
        model.condPerformsThruEnd}) {
    // Declarations keep their own group and the other eight relations share `references`. A
    // statement found through `condPerforms`, for example, is listed beside one found through
    // `goesTo`.
    const relation_type_handle group = relation == model.declares ? relation : model.references;
    for (const dbkey statement : related(db, paragraph, relation->inverse, model.Construct)) {
      add_statement(db, tree, group->name, statement);
    }
  }
  return tree;
}

result_tree panel_file_description(const panel_context& context, dbkey file) {
  cs_handle* db = context.db;
  result_tree tree;
  // Goes up from the file to its programs and from each program to its containers. A program
  // contained in two source files therefore gives two branches, each with the file's full use.
  for (const dbkey program : related(db, file, model.isDefinedBy, model.Program)) {
    for (const dbkey member : related(db, program, model.isContainedIn)) {
      const std::optional<std::string> name = source_file_of_object(db, member);
      if (!name) continue;
      result_tree_node& top = get_child_node(tree, *name, member);
      result_object_cell* cell = add_under(db, top, model.contains->name, program);
      // Each level is added only if the one above it exists, so a null cell ends this branch and
      // the loop goes on with the next container.
      if (cell != nullptr) cell = add_under(db, *cell, model.defines->name, file);
      if (cell != nullptr) add_file_use(db, *cell, file);
    }
  }
  return tree;
}

result_tree panel_unresolved_object(const panel_context& context, dbkey object) {
  result_tree tree;
  group_uses_of_unresolved_object(context.db, tree, object);
  return tree;
}

}  // namespace qrx
