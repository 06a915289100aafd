// The panel of a dataset:
//
//   JCLJob WEEKLY
//      executes
//         Program PAY
//            calls                        only if the file is another program's
//               Program READER
//                  opensInput
//                     FileDescription IN-FILE
//                        isAssignedTo
//                           JCLDDName PAYIN
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "engine/cs_records.h"
#include "query/call_chain.h"
#include "query/dd_statements.h"
#include "query/grouping.h"
#include "query/object_arrays.h"
#include "query/panels/job_steps.h"
#include "query/panels/panels.h"
#include "repository/component_keys.h"
#include "repository/component_model.h"
#include "repository/navigation.h"

namespace qrx {
namespace {

const auto& model = component_schema;

// The state of one panel. The two maps keep answers by file record, so a file that several DDs or
// steps lead to is examined once. The answers in file_is_on_dataset hold for this dataset and this
// choice of names alone; a walk must not be used again for another.
struct dataset_walk {
  dbkey dataset = 0;
  unresolved_names names = unresolved_names::left_out;
  step_reader reader;
  facts_by_record<dbkey> program_of_file;
  facts_by_record<bool> file_is_on_dataset;
};

// One DD of one step that allocates the dataset.
struct allocation {
  dbkey step = 0;
  dbkey dd = 0;
};

// A dataset can be named in three ways: by a plain reference, as a job library or as a step
// library. The three lists are joined in that order.
dbkey_list dds_naming(cs_handle* db, dbkey dataset) {
  dbkey_list dds;
  for (const relation_type_handle relation :
       {model.isReferencedBy, model.isJobLibFor, model.isStepLibFor}) {
    dds = concat_object_arrays(std::move(dds), related(db, dataset, relation));
  }
  return dds;
}

dbkey_list allocating_dds(cs_handle* db, dbkey dataset, unresolved_names names) {
  dbkey_list dds = dds_naming(db, dataset);
  if (dds.failed()) return dds;
  if (names == unresolved_names::included) {
    for (const dbkey alias : related(db, dataset, model.hasUnresolved)) {
      dds.append(dds_naming(db, alias));
    }
  }
  // Comes after the aliases have been added, so that the DDs found through them are replaced by
  // their heads too.
  replace_by_concatenation_head(db, dds);
  return dds;
}

// The job's own DDs and steps, and the DDs of those steps.
dbkey_list parts_of_job(cs_handle* db, dbkey job) {
  const dbkey_list defined = related(db, job, model.defines);
  dbkey_list parts = defined;
  // Walks `defined` and appends to `parts`. They are separate lists, because appending to the one
  // being walked could disturb the loop, and the DDs just added would be walked as well.
  for (const dbkey step : defined) parts.append(related(db, step, model.defines));
  return parts;
}

// Nothing when the user does not narrow the panel: one of another class, or a job that is unknown.
std::optional<dbkey_list> dds_of_user(cs_handle* db, const dataset_user& user) {
  if (user.class_name == model.FileDescription->name) {
    return related(db, cs_find(db, model.FileDescription, user.key), model.isAssignedTo);
  }
  if (user.class_name == model.JCLDDName->name) {
    return single_object_array(cs_find(db, model.JCLDDName, user.key));
  }
  if (user.class_name == model.JCLStep->name) {
    return related(db, cs_find(db, model.JCLStep, user.key), model.defines);
  }
  if (user.class_name == model.JCLJob->name) {
    // An unknown job falls through to the end and leaves the panel as it is. The three classes
    // above return a list in any case, and an empty one still narrows the panel, down to nothing.
    if (const dbkey job = cs_find(db, model.JCLJob, user.key)) return parts_of_job(db, job);
  }
  return std::nullopt;
}

void keep_dds_of_user(cs_handle* db, dbkey_list& dds, const dataset_user& user) {
  const std::optional<dbkey_list> own = dds_of_user(db, user);
  if (!own) return;
  const std::unordered_set<dbkey> wanted(own->begin(), own->end());
  // With DDs 12 and 15 and a user that owns 11 and 12, only 12 stays.
  dds.keep_if([&](dbkey dd) { return wanted.contains(dd); });
}

bool is_on_dataset(dataset_walk& walk, dbkey file) {
  return read_once(walk.file_is_on_dataset, file, [&] {
    return dd_references_program(walk.reader.db, walk.dataset, file, walk.names);
  });
}

dbkey program_of_file(dataset_walk& walk, dbkey file) {
  return read_once(walk.program_of_file, file, [&] {
    return first_related(walk.reader.db, file, model.isDefinedBy, model.Program);
  });
}

void add_opening_files(dataset_walk& walk, result_tree& below, dbkey program, dbkey step) {
  cs_handle* db = walk.reader.db;
  for (const opened_file& opened : opened_files(walk.reader, program)) {
    // The program may open many files; those that have nothing to do with the dataset are passed
    // over here.
    if (!is_on_dataset(walk, opened.file)) continue;
    if (auto* cell = add_under(db, below, opened.opening->name, opened.file)) {
      // The file may be assigned to DDs in other steps as well. Only the concatenation heads that
      // belong to this step are listed.
      add_under(db, *cell, model.isAssignedTo->name, dds_of_step(db, step, opened.heads));
    }
  }
}

// The DD may serve the program that the step runs, or any that this one calls.
void add_opening_programs(dataset_walk& walk, result_object_cell& executed, allocation use) {
  cs_handle* db = walk.reader.db;
  dbkey_chain programs;
  for (const dbkey file : related(db, use.dd, model.assigns)) {
    add_to_chain(programs, program_of_file(walk, file));
  }
  for (const dbkey program : programs.records) {
    result_tree* below = &executed.children;
    // When the step runs PAY and the file belongs to READER, the chain from PAY to READER is added
    // first and the file goes below READER. When the file is PAY's own, it goes directly below
    // PAY. A null result means that there is no chain to show, and the program is passed over.
    if (program != executed.object) below = build_call_chain(db, executed.object, program, *below);
    if (below != nullptr) add_opening_files(walk, *below, program, use.step);
  }
}

void add_step_allocation(dataset_walk& walk, result_tree_node& member, allocation use) {
  cs_handle* db = walk.reader.db;
  // A DD with a step library is shown directly below the member, beside what the step executes,
  // since no program has to open it.
  if (has_step_library(db, use.dd)) add_under(db, member, model.references->name, use.dd);
  for (const auto& [shown, is_program] : executed_records(walk.reader, use.step)) {
    result_object_cell* cell = add_under(db, member, model.executes->name, shown);
    if (cell == nullptr) continue;
    if (is_program) {
      // What is not a program has no known files to hang the DD on, so the DD itself is shown,
      // provided that its key fits the step.
      add_opening_programs(walk, *cell, use);
    } else if (key_tail_matches(db, use.step, use.dd)) {
      add_under(db, *cell, model.isReferencedBy->name, use.dd);
    }
  }
}

void add_dd(dataset_walk& walk, result_tree& tree, dbkey dd) {
  cs_handle* db = walk.reader.db;
  for (const dbkey job_or_step : related(db, dd, model.isDefinedBy)) {
    const dbkey member = owning_member(db, job_or_step);
    const std::optional<std::string> key = read_record_key(db, member);
    if (!key) continue;
    result_tree_node& top = get_child_node(tree, cut_at_first_blank(*key), member);
    if (member != job_or_step) {
      // owning_member gives back its argument for a job alone. A difference therefore means that a
      // step defines the DD; equality means that the job does, and then there is no step to show,
      // just the DD below the job unless it is part of a concatenation.
      add_step_allocation(walk, top, {job_or_step, dd});
    } else if (!is_concatenation_dd(db, dd)) {
      add_under(db, top, model.isReferencedBy->name, dd);
    }
  }
}

// False when the dataset's users cannot be read.
bool add_cics_files(cs_handle* db, result_tree& tree, dbkey dataset) {
  const dbkey_list files = related(db, dataset, model.isReferencedBy, model.FCTDDName);
  for (const dbkey file : files) {
    if (result_tree_node* top = record_node(db, tree, file)) {
      // The CICS tables that define the file come before whatever refers to it.
      add_related_under(db, *top, file, model.isDefinedBy, model.CICSTable);
      add_related_under(db, *top, file, model.isReferencedBy);
    }
  }
  return !files.failed();
}

}  // namespace

// Finds the allocating DDs, narrows them to the user if there is one, and adds them one by one to
// a shared tree. If the DDs cannot be read, the result is empty.
result_tree panel_dataset(const panel_context& context, dbkey dataset,
                          const std::optional<dataset_user>& user, unresolved_names names) {
  cs_handle* db = context.db;
  dbkey_list dds = allocating_dds(db, dataset, names);
  if (dds.failed()) return {};
  if (user) keep_dds_of_user(db, dds, *user);
  result_tree tree;
  dataset_walk walk{dataset, names, {db}};
  for (const dbkey dd : dds) add_dd(walk, tree, dd);
  // CICS files are not tied to a job, so they appear only when no user was given, even one that
  // does not narrow the DDs. A failed read here gives up the DD lines already gathered, rather
  // than showing part of the users.
  if (!user && !add_cics_files(db, tree, dataset)) return {};
  return tree;
}

}  // namespace qrx
