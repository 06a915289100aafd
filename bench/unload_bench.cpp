// The time to unload a file, by its length. It should grow linearly.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/cs_writers.h"
#include "portfolio/cobol.h"
#include "portfolio/source.h"
#include "programs/unload/unload.h"
#include "repository/admin_records.h"
#include "support/kr_format.h"
#include "testing/scratch_directory.h"

namespace qrx {
namespace {

void store_text(cs_handle* db, std::int64_t lines) {
  portfolio::source file = portfolio::begin_source(db, "BIG.CBL", "TEXT");
  for (std::int64_t line = 0; line < lines; ++line) {
    add_construct(file, "TEXT", "MOVE CUSTOMER-RECORD TO WS-RECORD");
  }
  finish_source(file);
}

// One line in five declares a field, and the others move one field to another.
void store_cobol(cs_handle* db, std::int64_t lines) {
  const std::int64_t fields = lines / 5;
  const auto field = [&](std::int64_t number) { return formatted("FIELD-%d", number % fields); };
  portfolio::program big{.name = "BIG"};
  for (std::int64_t i = 0; i < fields; ++i) big.data.push_back({1, field(i)});
  for (std::int64_t i = fields; i < lines; ++i) {
    big.procedure.push_back(portfolio::move(0, field(i), field(7 * i)));
  }
  store_program(db, big);
}

// A copybook of fields and statements that move them and call programs, which one program copies.
// The copybook's lines are counted, and the program holds a copy of each.
portfolio::copybook big_copybook(std::int64_t lines) {
  const std::int64_t fields = lines / 5;
  const auto field = [&](std::int64_t number) { return formatted("FIELD-%d", number % fields); };
  portfolio::copybook book{.name = "BIG"};
  for (std::int64_t i = 0; i < fields; ++i) book.data.push_back({1, field(i)});
  for (std::int64_t i = fields; i < lines; ++i) {
    book.procedure.push_back(i % 10 == 0 ? portfolio::call(0, formatted("PGM-%d", i % 100))
                                         : portfolio::move(0, field(i), field(7 * i)));
  }
  return book;
}

void unload(benchmark::State& state, void (*store)(cs_handle*, std::int64_t)) {
  constexpr std::int32_t planned_records = 1'000'000;
  const testing::scratch_directory directory;
  const owned_session session =
      create_repository("TDX", "REPOS", planned_records, {.password = "SECRET"});
  // With the writer lock, as `qrxunld` has it.
  if (!session || !add_file_type(session.get(), "TEXT", "QRXTXT") ||
      !add_file_type(session.get(), "COBOL", "QRXCOB") ||
      !cs_lockwriter(session->components.get())) {
    state.SkipWithError("no repository");
  }
  for (auto round : state) {
    state.PauseTiming();
    store(session->components.get(), state.range());
    state.ResumeTiming();
    benchmark::DoNotOptimize(unload_loaded_file(session.get(), "BIG.CBL"));
  }
  state.SetItemsProcessed(state.iterations() * state.range());
  state.SetComplexityN(state.range());
}

void unload_copybook(benchmark::State& state) {
  constexpr std::int32_t planned_records = 1'000'000;
  const testing::scratch_directory directory;
  const owned_session session =
      create_repository("TDX", "REPOS", planned_records, {.password = "SECRET"});
  if (!session || !add_file_type(session.get(), "COPY", "QRXCOB") ||
      !add_file_type(session.get(), "COBOL", "QRXCOB") ||
      !cs_lockwriter(session->components.get())) {
    state.SkipWithError("no repository");
  }
  const portfolio::copybook book = big_copybook(state.range());
  for (auto round : state) {
    state.PauseTiming();
    cs_handle* db = session->components.get();
    store_copybook(db, book);
    portfolio::store_program(db, {.name = "BIG", .data = {portfolio::copy_data(book)}});
    state.ResumeTiming();
    benchmark::DoNotOptimize(unload_loaded_file(session.get(), "BIG.CPY"));
    state.PauseTiming();
    unload_loaded_file(session.get(), "BIG.CBL");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range());
  state.SetComplexityN(state.range());
}

// Twice the lines should take twice the time: the fit of each family to O(N) is reported after it.
BENCHMARK_CAPTURE(unload, text, store_text)
    ->Arg(25'000)
    ->Arg(50'000)
    ->Arg(100'000)
    ->Arg(200'000)
    ->Arg(400'000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(unload, cobol, store_cobol)
    ->Arg(12'500)
    ->Arg(25'000)
    ->Arg(50'000)
    ->Arg(100'000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

BENCHMARK(unload_copybook)
    ->Arg(5'000)
    ->Arg(10'000)
    ->Arg(20'000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
}  // namespace qrx
