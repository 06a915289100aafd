// The time of a panel by the number of steps that all run one program on one dataset. It should
// grow in step with them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "portfolio/source.h"
#include "query/component_panel.h"
#include "repository/component_model.h"
#include "repository/session.h"
#include "support/kr_format.h"
#include "testing/scratch_directory.h"

namespace qrx {
namespace {

using portfolio::add_link;
using portfolio::add_record;

const auto& model = component_schema;

// Stores a record and links `from` to it, with `from` as the near end of the relation. The
// returned key lets the caller hang the next level below it.
dbkey add_partner(cs_handle* db, dbkey from, relation_type_handle relation, entity_type_handle type,
                  std::string_view key) {
  const dbkey partner = add_record(db, type, key);
  add_link(db, from, relation, partner);
  return partner;
}

// Jobs of one name, each with a step that executes the container of PAY and assigns its file.
void store_jobs(cs_handle* db, entity_type_handle container_type, std::int64_t jobs) {
  // The container, program, file and dataset are stored once and shared, so the links that gather
  // on them grow with the number of jobs.
  const dbkey container = add_record(db, container_type, "PAY");
  const dbkey program = add_partner(db, container, model.contains, model.Program, "PAY 1 1");
  const dbkey file = add_partner(db, program, model.defines, model.FileDescription, "IN 1 1");
  add_partner(db, file, model.isOpenedInputBy, model.Construct, "9 8 1 1 1");
  const dbkey dataset = add_record(db, model.Dataset, "MASTER");
  const dbkey name = add_record(db, model.UnqualifiedJCLJob, "JOB");
  // For 500 jobs the codes run from 2 to 501, apart from the 1 in the program's key.
  for (int code = 2; code < jobs + 2; ++code) {
    add_partner(db, add_record(db, model.SourceFile, formatted("J%d.JCL", code)), model.isGranted,
                model.FileCode, formatted("%d", code));
    // The code makes each key distinct, and the levels below build on it: code 2 gives "JOB 0 2",
    // "RUN JOB 0 2" and "IN RUN JOB 0 2".
    const std::string key = formatted("JOB 0 %d", code);
    const dbkey job = add_partner(db, name, model.hasInstances, model.JCLJob, key);
    const dbkey step = add_partner(db, job, model.defines, model.JCLStep, "RUN " + key);
    const dbkey dd = add_partner(db, step, model.defines, model.JCLDDName, "IN RUN " + key);
    add_link(db, step, model.executes, container);
    add_link(db, dd, model.references, dataset);
    add_link(db, dd, model.assigns, file);
  }
}

// `container_type` is a pointer that is followed only when the benchmark runs, so registering it
// during static initialization doesn't read the handle.
void panel(benchmark::State& state, std::string_view class_name, std::string_view key,
           const entity_type_handle* container_type) {
  // Must cover the longest run: 5 records a job and 6 shared ones make 25,006 for 5,000 jobs.
  constexpr std::int32_t planned_records = 50'000;
  // Declared before the session, so that it is destroyed after it.
  const testing::scratch_directory directory;
  const owned_session session =
      create_repository("TDX", "REPOS", planned_records, {.password = "SECRET"});
  if (!session) return state.SkipWithError("the repository cannot be created");
  cs_handle* db = session->components.get();
  // Outside the timed loop, so that only the query and the line count are measured.
  store_jobs(db, *container_type, state.range(0));

  name_list members;
  for (auto _ : state) {
    const query_outcome outcome = query_component_panel(db, {class_name, key}, members);
    if (!outcome.result) return state.SkipWithError("there is no panel");
    // Each pass overwrites the counter, so the last panel's length is reported.
    state.counters["lines"] = line_count(*outcome.result);
  }
}

void few_and_many(benchmark::internal::Benchmark* run) {
  run->Arg(500)->Arg(5'000)->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(panel, dataset_by_source_file, "Dataset", "MASTER", &model.SourceFile)
    ->Apply(few_and_many);
BENCHMARK_CAPTURE(panel, dataset_by_program, "Dataset", "MASTER", &model.OSUtility)
    ->Apply(few_and_many);
BENCHMARK_CAPTURE(panel, job_by_source_file, "JCLJob", "JOB", &model.SourceFile)
    ->Apply(few_and_many);
BENCHMARK_CAPTURE(panel, job_by_program, "JCLJob", "JOB", &model.OSUtility)->Apply(few_and_many);

}  // namespace
}  // namespace qrx
