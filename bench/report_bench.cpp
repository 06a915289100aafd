// The time of a whole report, from opening the repository to closing the file, by its length. It
// should grow in step with the lines, whatever the outline's shape.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "loader/placeholders.h"
#include "portfolio/source.h"
#include "programs/common/report_outlines.h"
#include "repository/component_model.h"
#include "repository/session.h"
#include "support/kr_format.h"
#include "testing/programs.h"
#include "testing/scratch_directory.h"

namespace qrx {
namespace {

const auto& model = component_schema;

// Files of 100 statements, which use 10 unresolved names: 122 lines each.
void store_many_files(cs_handle* db, std::int64_t lines) {
  for (int number = 0; number < lines / 122; ++number) {
    portfolio::source file = portfolio::begin_source(db, formatted("P%d.CBL", number), "COBOL");
    for (int statement = 0; statement < 100; ++statement) {
      const std::string name = formatted("FIELD-%d-%d", number, statement % 10);
      const dbkey construct = portfolio::add_construct(file, "MOVE", "MOVE 0 TO " + name);
      link_unresolved_object(db, construct, name, model.modifies);
    }
    portfolio::finish_source(file);
  }
}

// One file with a name for every four lines, all of them under one label.
void store_one_wide_file(cs_handle* db, std::int64_t lines) {
  portfolio::source file = portfolio::begin_source(db, "WIDE.CBL", "COBOL");
  for (int statement = 0; statement < lines / 2; ++statement) {
    const std::string name = formatted("FIELD-%d", statement / 2);
    const dbkey construct = portfolio::add_construct(file, "MOVE", "MOVE 0 TO " + name);
    link_unresolved_object(db, construct, name, model.modifies);
  }
  portfolio::finish_source(file);
}

// Missing programs with one caller each: 3 lines.
void store_missing_programs(cs_handle* db, std::int64_t lines) {
  for (int number = 0; number < lines / 3; ++number) {
    const dbkey caller = portfolio::add_record(db, model.Program, formatted("P%d 1 1", number));
    const dbkey called =
        store_marked_missing(db, model.UnqualifiedProgram, formatted("SUB%d", number));
    portfolio::add_link(db, caller, model.calls, called);
  }
}

void report(benchmark::State& state, void (*store)(cs_handle*, std::int64_t),
            task::main_function report_main) {
  // The hash table never grows, so the repository is planned for the longer report.
  constexpr std::int32_t planned_records = 150'000;
  const testing::scratch_directory directory;
  owned_session session =
      create_repository("TDX", "REPOS", planned_records, {.password = "SECRET"});
  if (!session) return state.SkipWithError("the repository cannot be created");
  store(session->components.get(), state.range(0));
  session.reset();

  const task::start_values start{(testing::bin_directory() / "report").string(),
                                 "-L run.log -R TDX -O out.txt"};
  for (auto _ : state) {
    if (report_main(start) != 0) state.SkipWithError("the report failed");
  }
  state.counters["lines"] =
      static_cast<double>(std::ranges::count(testing::read_file("out.txt"), '\n'));
}

void short_and_long(benchmark::internal::Benchmark* run) {
  run->Arg(6'000)->Arg(60'000)->Iterations(10)->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(report, unresolved_in_many_files, store_many_files, unresolved_report_main)
    ->Apply(short_and_long);
BENCHMARK_CAPTURE(report, unresolved_in_one_file, store_one_wide_file, unresolved_report_main)
    ->Apply(short_and_long);
BENCHMARK_CAPTURE(report, missing_programs, store_missing_programs, missing_report_main)
    ->Apply(short_and_long);

}  // namespace
}  // namespace qrx
