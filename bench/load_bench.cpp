// The text loader as a user runs it, into a new repository of the default size. The lines a second
// should be about the same for a short file, a long one and many files.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "repository/session.h"
#include "support/kr_format.h"
#include "testing/programs.h"
#include "testing/scratch_directory.h"

namespace qrx {
namespace {

constexpr std::int32_t planned_records = 1'000'000;

std::string card_images(std::int64_t lines) {
  std::minstd_rand random;
  std::string text;
  for (std::int64_t line = 1; line <= lines; ++line) {
    const std::string statement = formatted("MOVE WS-%d TO WS-TOTAL-%d", random(), random() % 100);
    text += formatted("%06d     %-61sPAYROLL1\r\n", line, statement);
  }
  return text;
}

void load_text_files(benchmark::State& state) {
  const std::int64_t files = state.range(0);
  const std::int64_t lines = state.range(1);
  const testing::scratch_directory directory;
  const std::string text = card_images(lines);
  for (std::int64_t file = 0; file < files; ++file)
    testing::write_file(formatted("F%d.CBL", file), text);

  for ([[maybe_unused]] auto round : state) {
    state.PauseTiming();
    create_repository("TDX", "REPOS", planned_records, {.password = "SECRET"});
    state.ResumeTiming();
    if (testing::run_program({"qrxcic", "-T", "TEXT", "*.CBL"}).status != 0) {
      state.SkipWithError("the load failed");
    }
  }
  state.SetItemsProcessed(state.iterations() * files * lines);
}

BENCHMARK(load_text_files)
    ->ArgNames({"files", "lines"})
    ->Args({1, 10'000})
    ->Args({1, 100'000})
    ->Args({400, 1'000})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qrx
