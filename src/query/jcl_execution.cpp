/*
 * Follows the links between steps, procedures and jobs in both directions. first_execution goes
 * down from given steps, through what they execute, to the first step that runs a procedure;
 * executing_jobs climbs from a record to the jobs that run it. Both keep a list of work instead of
 * recursing and remember what they have met, so procedures that run each other cannot make them
 * loop.
 */
#include "query/jcl_execution.h"

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/cs_records.h"
#include "query/key_decoding.h"
#include "repository/component_keys.h"
#include "repository/component_model.h"
#include "repository/navigation.h"
#include "support/kr_tree.h"

namespace qrx {
namespace {

const auto& model = component_schema;

// A step executes a procedure by its name, the unqualified record. The procedure's own steps belong
// to an instance of that.
dbkey_list steps_of(cs_handle* db, dbkey executed) {
  dbkey_list steps;
  for (const dbkey member : object_and_instances(db, executed)) {
    steps.append(related(db, member, model.defines));
  }
  return steps;
}

dbkey first_execution(cs_handle* db, const dbkey_list& steps, dbkey procedure) {
  // Needed before the search: a step that executes nothing yields 0 as well and would match.
  if (procedure == 0) return 0;
  std::unordered_set<dbkey> opened;
  std::vector<dbkey> pending;
  // The stack gives back the last entry first, so steps 1, 2, 3 go on as 3, 2, 1. Step 1 is then
  // taken first, and what it executes is searched before step 2.
  push_reversed(pending, steps);
  while (!pending.empty()) {
    const dbkey step = pending.back();
    pending.pop_back();
    const dbkey executed = first_related(db, step, model.executes);
    if (executed == procedure) return step;
    // The insert succeeds once per record, so the steps of a procedure that is run from many
    // places are read only once.
    if (opened.insert(executed).second) push_reversed(pending, steps_of(db, executed));
  }
  return 0;
}

dbkey_list executing_jobs(cs_handle* db, dbkey record) {
  dbkey_list jobs;
  dbkey_chain executed;
  add_to_chain(executed, record);
  // The chain grows inside the loop, so it is walked by index and its size is read anew each time.
  // Iterators could be invalidated by the growth.
  for (std::size_t next = 0; next < executed.records.size(); ++next) {
    const dbkey_list steps = related_components(db, executed.records[next], model.isExecutedBy);
    if (steps.failed()) return dbkey_list::failure();
    for (const dbkey step : steps) {
      const dbkey member = first_related(db, step, model.isDefinedBy);
      if (is_of_type(db, member, model.JCLJob)) {
        // A job with two such steps is added twice. executing_members evens this out by storing
        // the file names as keys of a tree.
        jobs.push_back(member);
      } else if (add_to_chain(executed, member)) {
        // Steps execute a procedure through its unqualified twin, so that is walked from too.
        add_to_chain(executed, unqualified_of_object(db, member));
      }
    }
  }
  return jobs;
}

}  // namespace

dbkey find_procedure_execution(cs_handle* db, dbkey step, dbkey procedure) {
  return first_execution(db, single_object_array(step), procedure);
}

dbkey step_executing_procedure(cs_handle* db, std::string_view source_file,
                               std::string_view procedure_name) {
  const dbkey procedure = cs_find(db, model.UnqualifiedJCLProcedure, procedure_name);
  const dbkey member =
      first_related(db, cs_find(db, model.SourceFile, source_file), model.contains);
  return first_execution(db, related(db, member, model.defines), procedure);
}

std::optional<name_list> executing_members(cs_handle* db, dbkey record) {
  const dbkey_list jobs = executing_jobs(db, record);
  if (jobs.failed()) return std::nullopt;
  const kr_tree files = kr_tinit();
  for (const dbkey job : jobs) {
    if (const auto file = read_record_key(db, first_related(db, job, model.isContainedIn))) {
      kr_tstore(files.get(), *file);
    }
  }
  name_list names;
  for (const KR_TNODE& file : nodes_of(files.get())) {
    names.emplace_back(cut_at_first_blank(file.key));
  }
  return names;
}

dbkey defining_job_of_procedure(cs_handle* db, dbkey procedure) {
  // Steps have isDefinedBy links too, so without this test a step would give the job it belongs
  // to.
  if (!is_of_type(db, procedure, model.JCLProcedure)) return 0;
  return first_related(db, procedure, model.isDefinedBy, model.JCLJob);
}

}  // namespace qrx
