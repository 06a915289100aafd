// The panels of jobs and procedures, their steps and their DDs.
#include <optional>
#include <string>

#include "query/dd_statements.h"
#include "query/grouping.h"
#include "query/jcl_execution.h"
#include "query/jcl_symbols.h"
#include "query/line_text.h"
#include "query/object_arrays.h"
#include "query/panels/job_steps.h"
#include "query/panels/panels.h"
#include "repository/component_model.h"
#include "repository/navigation.h"
#include "support/kr_tree.h"

namespace qrx {
namespace {

const auto& model = component_schema;

// Jobs and procedures

// `steps` are all that execute the member's name. A job shows the first only.
void add_member_users(cs_handle* db, result_object_cell& member, dbkey_list steps) {
  const entity_type_handle type = type_of(db, member.object);
  if (type == model.JCLJob) {
    add_members_of_steps(db, member, single_object_array(steps.first()));
  } else if (type == model.JCLProcedure) {
    // `steps` is a copy, so dropping the constructs here does not change the list that
    // panel_jcl_member passes on for its next member. A member of another type than these two
    // shows no users.
    drop_records_of_type(db, steps, model.Construct);
    add_members_of_steps(db, member, steps);
  }
}

// A DD without a dataset, such as one for printed output, stands for itself.
void add_datasets_by_opening(step_reader& reader, result_object_cell& program, dbkey step) {
  cs_handle* db = reader.db;
  for (const opened_file& opened : opened_files(reader, program.object)) {
    // A program can be run by many steps. This keeps the files whose assignment comes from the
    // step at hand.
    if (!assignment_defined_by(db, step, opened.file)) continue;
    for (const dbkey dd : dds_of_step(db, step, opened.dds)) {
      const dbkey_list datasets = concatenated_datasets(db, dd);
      add_under(db, program, opened.opening->name,
                datasets.empty() ? single_object_array(dd) : datasets);
    }
  }
}

// Used where the executed record is not a program: it cannot be told which files are opened or
// how, so the datasets of all the step's DDs are put together below one label.
void add_all_datasets(cs_handle* db, result_object_cell& executed, dbkey step) {
  dbkey_list datasets;
  for (const dbkey dd : dds_of_step(db, step, related(db, step, model.defines))) {
    datasets.append(concatenated_datasets(db, dd));
  }
  add_under(db, executed, model.references->name, datasets_in_name_order(db, datasets));
}

void add_step(step_reader& reader, result_object_cell& member, dbkey step) {
  cs_handle* db = reader.db;
  const dbkey statement = declaring_construct(db, step);
  // The position of the step's statement is part of the label. Two steps of a member that run the
  // same program thus get separate groups, each with its own datasets, instead of sharing one.
  const std::string label =
      format_position_label(construct_line_number(db, statement),
                            construct_column_number(db, statement), model.executes->name);
  for (const auto& [shown, is_program] : executed_records(reader, step)) {
    result_object_cell* cell = add_under(db, member, label, shown);
    if (cell == nullptr) continue;
    if (is_program) {
      add_datasets_by_opening(reader, *cell, step);
    } else {
      add_all_datasets(db, *cell, step);
    }
  }
}

void add_steps(step_reader& reader, result_object_cell& member) {
  cs_handle* db = reader.db;
  dbkey_list steps = heads_without_joblib(db, related(db, member.object, model.defines));
  // A procedure written within the job is among the things that the job defines, but it is no
  // step. A remaining record that executes nothing adds no line, because executed_records is then
  // empty.
  drop_records_of_type(db, steps, model.JCLProcedure);
  for (const dbkey step : steps) add_step(reader, member, step);
}

// Steps

// A step's own value for a symbol holds over its procedure's.
kr_tree symbols_of_step(cs_handle* db, dbkey step, dbkey member) {
  kr_tree symbols = kr_tinit();
  // The step is collected before the procedure into the same tree, and this order is what gives
  // its values precedence. For a step that stands directly in a job, its own symbols are the only
  // ones.
  collect_designated_symbols(db, symbols.get(), step);
  if (is_of_type(db, member, model.JCLProcedure)) {
    collect_designated_symbols(db, symbols.get(), member);
  }
  return symbols;
}

// What those of the DDs that belong to the step reference; of a concatenation, only its head.
dbkey_list head_datasets(cs_handle* db, dbkey step, const dbkey_list& dds) {
  dbkey_list datasets;
  // The heads are put in first and the step is matched afterwards, so it is the head's key that
  // decides whether a concatenation belongs to the step.
  for (const dbkey dd : dds_of_step(db, step, heads_without_joblib(db, dds))) {
    datasets.append(related(db, dd, model.references));
  }
  return datasets;
}

void add_resolved(cs_handle* db, result_object_cell& parent, relation_type_handle relation,
                  const dbkey_list& datasets, const KR_TREE* symbols) {
  // No group comes back when nothing was added, and then there is nothing to resolve. The aliases
  // are resolved in the finished cells, after the datasets have been put in the tree.
  if (result_tree_node* group = add_under(db, parent, relation->name, datasets)) {
    resolve_alias_cells(db, *group, symbols);
  }
}

void add_opened_files(step_reader& reader, result_object_cell& program, dbkey step,
                      const KR_TREE* symbols) {
  cs_handle* db = reader.db;
  for (const opened_file& opened : opened_files(reader, program.object)) {
    // Leaves out the files that get their DDs from other steps running the same program, as
    // add_datasets_by_opening does. Here the file gets a line of its own, with its datasets below
    // it.
    if (!assignment_defined_by(db, step, opened.file)) continue;
    if (auto* cell = add_under(db, program, opened.opening->name, opened.file)) {
      // Every file's `isAssignedTo` group is resolved through the symbols, not only the last one.
      const dbkey_list dds = related(db, opened.file, model.isAssignedTo);
      add_resolved(db, *cell, model.isAssignedTo, head_datasets(db, step, dds), symbols);
    }
  }
}

void add_execution(cs_handle* db, result_object_cell& statement, dbkey step,
                   const KR_TREE* symbols) {
  step_reader reader{db};
  bool lists_own_datasets = false;
  for (const auto& [shown, is_program] : executed_records(reader, step)) {
    result_object_cell* cell = add_under(db, statement, model.executes->name, shown);
    if (cell != nullptr && is_program) add_opened_files(reader, *cell, step, symbols);
    // Set even when the cell could not be added, because the datasets below hang on the statement
    // and not on that cell.
    if (!is_program) lists_own_datasets = true;
  }
  if (!lists_own_datasets) return;
  const dbkey_list datasets = head_datasets(db, step, related(db, step, model.defines));
  // Added once after the loop, however many of the executed records are not programs. Programs
  // have their datasets below the files they open.
  add_resolved(db, statement, model.references, datasets_in_name_order(db, datasets), symbols);
}

// The file that contains the member, "contains", the member.
result_object_cell* add_member_in_file(cs_handle* db, result_tree& tree, dbkey member) {
  result_tree_node* file = record_node(db, tree, first_related(db, member, model.isContainedIn));
  return file != nullptr ? add_under(db, *file, model.contains->name, member) : nullptr;
}

// DDs

// A procedure that is written within a job lies in no file of its own. Nothing stands above the
// job then.
result_object_cell* add_member_in_job(cs_handle* db, result_tree& tree, dbkey procedure) {
  const dbkey job = defining_job_of_procedure(db, procedure);
  const std::optional<std::string> key = read_record_key(db, job);
  if (!key) return nullptr;
  // The top line carries the job's key as its text and no record, since there is no containing
  // file to name.
  result_object_cell* cell = add_under(db, get_child_node(tree, *key), model.contains->name, job);
  return cell != nullptr ? add_under(db, *cell, model.defines->name, procedure) : nullptr;
}

// Finds the way down to whatever defines the DD. For a step of a procedure written within a job,
// the lines are the job's key, the job, the procedure and the step. For a DD of the job itself,
// the way ends at the job.
result_object_cell* add_dd_definer(cs_handle* db, result_tree& tree, dbkey job_or_step) {
  const dbkey member = owning_member(db, job_or_step);
  const dbkey_list files = related(db, member, model.isContainedIn);
  // A failed read must be told apart from an empty list, because an empty list means that the
  // member was written within a job.
  if (files.failed()) return nullptr;
  result_object_cell* cell =
      files.empty() ? add_member_in_job(db, tree, member) : add_member_in_file(db, tree, member);
  if (cell == nullptr || member == job_or_step) return cell;
  return add_under(db, *cell, model.defines->name, job_or_step);
}

}  // namespace

result_tree panel_jcl_member(const panel_context& context, dbkey name, std::string& first_key) {
  cs_handle* db = context.db;
  // Cleared first, so that the caller does not keep an old key when no member can be shown.
  // Afterwards it holds the key of the first member that has both a cell and a readable key.
  first_key.clear();
  const dbkey_list executing_steps = related(db, name, model.isExecutedBy);
  // One reader serves all members, so a program that several of them execute is read once.
  step_reader reader{db};
  result_tree tree;
  for (const dbkey member : related(db, name, model.hasInstances)) {
    result_object_cell* cell = add_under_file_of(db, tree, member, model.contains->name, member);
    const std::optional<std::string> key = read_record_key(db, member);
    if (cell == nullptr || !key) continue;
    if (first_key.empty()) first_key = *key;
    add_member_users(db, *cell, executing_steps);
    add_steps(reader, *cell);
  }
  return tree;
}

// Shows the member's file, the member, the step's statement and what it executes. A step that has
// no statement or executes nothing gives an empty tree.
result_tree panel_jcl_step(const panel_context& context, dbkey step) {
  cs_handle* db = context.db;
  const dbkey statement = declaring_construct(db, step);
  if (statement == 0 || !has_related(db, step, model.executes)) return {};
  const dbkey member = first_related(db, step, model.isDefinedBy);
  result_tree tree;
  result_object_cell* cell = add_member_in_file(db, tree, member);
  if (cell != nullptr) cell = add_under(db, *cell, "containsStep", statement);
  // The temporary symbol tree lives until the end of this full expression, and so through the
  // whole call. The pointer must not be kept any longer.
  if (cell != nullptr) add_execution(db, *cell, step, symbols_of_step(db, step, member).get());
  return tree;
}

result_tree panel_jcl_dd(const panel_context& context, dbkey dd) {
  cs_handle* db = context.db;
  const dbkey statement = declaring_construct(db, dd);
  if (statement == 0) return {};
  result_tree tree;
  // A DD can have several definers. Each that can be placed gets the same three groups: the
  // statement, the datasets and the files assigned to the DD.
  for (const dbkey job_or_step : related(db, dd, model.isDefinedBy)) {
    result_object_cell* cell = add_dd_definer(db, tree, job_or_step);
    if (cell == nullptr) continue;
    add_under(db, *cell, "containsDd", statement);
    add_under(db, *cell, "connectsTo", concatenated_datasets(db, dd));
    add_under(db, *cell, "isUsedBy", related(db, dd, model.assigns));
  }
  return tree;
}

}  // namespace qrx
