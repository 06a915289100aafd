// The time of a whole derivation in the two shapes whose work grows fastest: a chain of MOVEs whose
// tracked set grows with every one, and a paragraph that many others perform, each of which the
// derivation walks from anew. A third shape has ways that double at every level, and shows how long
// a derivation runs before it gives up, also where the set stands for a group's many members or is
// wide.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "portfolio/cobol.h"
#include "query/derivation/data_derivation.h"
#include "repository/navigation.h"
#include "repository/session.h"
#include "testing/scratch_directory.h"

namespace qrx {
namespace {

using namespace portfolio;

struct derivation_start {
  dbkey construct = 0;
  dbkey field = 0;   // going forward
  dbkey source = 0;  // going backward
};

// MOVE F0 TO F1, MOVE F1 TO F2, ...: forward from the first, every field stays tracked.
derivation_start store_chain(cs_handle* db, std::int64_t moves) {
  program chain{.name = "CHAIN", .procedure = {paragraph("MAIN")}};
  for (std::int64_t field = 0; field <= moves; ++field) {
    chain.data.push_back({1, "F" + std::to_string(field), 0, 4});
  }
  for (std::int64_t field = 0; field < moves; ++field) {
    chain.procedure.push_back(
        move(0, "F" + std::to_string(field), "F" + std::to_string(field + 1)));
  }
  chain.procedure.push_back(stop_run());
  const stored_cobol stored = store_program(db, chain);
  return {stored.constructs.at("MOVE F0 TO F1"), stored.objects.at("F0"), stored.objects.at("F1")};
}

// P1 to Pn each perform TARGET and fall into the next; the derivation starts in TARGET.
derivation_start store_performed(cs_handle* db, std::int64_t performers) {
  program performed{.name = "PERFORMED",
                    .data = {{1, "A", 0, 4}, {1, "B", 0, 4}},
                    .procedure = {paragraph("MAIN")}};
  for (std::int64_t number = 1; number <= performers; ++number) {
    performed.procedure.push_back(paragraph("P" + std::to_string(number)));
    performed.procedure.push_back(perform(0, "TARGET"));
  }
  performed.procedure.push_back(stop_run());
  performed.procedure.push_back(paragraph("TARGET"));
  performed.procedure.push_back(move(0, "A", "B"));
  const stored_cobol stored = store_program(db, performed);
  return {stored.constructs.at("MOVE A TO B"), stored.objects.at("A"), stored.objects.at("B")};
}

// P0 to Pn, each of which performs the next twice: the ways to Pn double at every level, and the
// derivation gives up.
derivation_start store_doubling(cs_handle* db, std::int64_t depth) {
  program doubling{.name = "DOUBLING", .data = {{1, "A", 0, 4}, {1, "B", 0, 4}}};
  for (std::int64_t level = 0; level < depth; ++level) {
    doubling.procedure.push_back(paragraph("P" + std::to_string(level)));
    if (level == 0) doubling.procedure.push_back(move(0, "A", "B"));
    for (int time = 0; time < 2; ++time) {
      doubling.procedure.push_back(perform(0, "P" + std::to_string(level + 1)));
    }
    doubling.procedure.push_back(stop_run());
  }
  doubling.procedure.push_back(paragraph("P" + std::to_string(depth)));
  doubling.procedure.push_back(move(0, "B", "A"));
  const stored_cobol stored = store_program(db, doubling);
  return {stored.constructs.at("MOVE A TO B"), stored.objects.at("A"), stored.objects.at("B")};
}

// The same ways over a group of that many members, each of which holds the value. At the deepest
// level an IF writes one member, which spares the others one by one, and the IF's end joins them
// again: work that the size of the set does not show.
derivation_start store_group_doubling(cs_handle* db, std::int64_t members) {
  constexpr std::int64_t depth = 40;
  program doubling{.name = "GROUPS",
                   .data = {{1, "A", 0, 4}, {1, "G", 4, static_cast<std::uint16_t>(4 * members)}}};
  for (std::int64_t member = 0; member < members; ++member) {
    doubling.data.push_back(
        {5, "M" + std::to_string(member), static_cast<std::uint16_t>(4 + 4 * member), 4});
  }
  for (std::int64_t level = 0; level < depth; ++level) {
    doubling.procedure.push_back(paragraph("P" + std::to_string(level)));
    if (level == 0) doubling.procedure.push_back(move(0, "A", "G"));
    for (int time = 0; time < 2; ++time) {
      doubling.procedure.push_back(perform(0, "P" + std::to_string(level + 1)));
    }
    doubling.procedure.push_back(stop_run());
  }
  doubling.procedure.push_back(paragraph("P" + std::to_string(depth)));
  doubling.procedure.push_back({0, "IF", "IF A", {}, {"A"}});
  doubling.procedure.push_back(move(1, "1", "M0"));
  const stored_cobol stored = store_program(db, doubling);
  return {stored.constructs.at("MOVE A TO G"), stored.objects.at("A"), stored.objects.at("G")};
}

// The same ways, where the set holds that many fields and the deepest level reads as many others:
// each of these is looked for in the whole set.
derivation_start store_wide_doubling(cs_handle* db, std::int64_t width) {
  constexpr std::int64_t depth = 40;
  program doubling{.name = "WIDE", .data = {{1, "A", 0, 4}}};
  names written;
  names read;
  for (std::int64_t number = 0; number < width; ++number) {
    const std::string suffix = std::to_string(number);
    doubling.data.insert(doubling.data.end(), {{1, "F" + suffix, 0, 4}, {1, "R" + suffix, 0, 4}});
    written.push_back("F" + suffix);
    read.push_back("R" + suffix);
  }
  for (std::int64_t level = 0; level < depth; ++level) {
    doubling.procedure.push_back(paragraph("P" + std::to_string(level)));
    if (level == 0) doubling.procedure.push_back({0, "MOVE", "MOVE A TO F", written, {"A"}});
    for (int time = 0; time < 2; ++time) {
      doubling.procedure.push_back(perform(0, "P" + std::to_string(level + 1)));
    }
    doubling.procedure.push_back(stop_run());
  }
  doubling.procedure.push_back(paragraph("P" + std::to_string(depth)));
  doubling.procedure.push_back({0, "DISPLAY", "DISPLAY R", {}, read});
  const stored_cobol stored = store_program(db, doubling);
  return {stored.constructs.at("MOVE A TO F"), stored.objects.at("A"), stored.objects.at("F0")};
}

void derive(benchmark::State& state, derivation_start (*store)(cs_handle*, std::int64_t),
            derivation_direction direction) {
  constexpr std::int32_t planned_records = 50'000;
  const testing::scratch_directory directory;
  const owned_session session =
      create_repository("TDX", "REPOS", planned_records, {.password = "SECRET"});
  if (!session) return state.SkipWithError("the repository cannot be created");
  cs_handle* db = session->components.get();
  const derivation_start start = store(db, state.range(0));
  const std::string construct = read_record_key(db, start.construct).value_or("");
  const dbkey tracked = direction == derivation_direction::forward ? start.field : start.source;
  const std::string field = read_record_key(db, tracked).value_or("");

  for (auto _ : state) {
    const query_outcome outcome = derive_data_field(db, construct, field, direction, {});
    state.counters["gave up"] = outcome.status == query_status::gave_up ? 1 : 0;
    if (outcome.status == query_status::gave_up) continue;
    if (!outcome.result) return state.SkipWithError("there is no result");
    state.counters["lines"] = line_count(*outcome.result);
  }
}

BENCHMARK_CAPTURE(derive, forward_chain, store_chain, derivation_direction::forward)
    ->Arg(1'000)
    ->Arg(6'000)
    ->Arg(12'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(derive, forward_from_performed, store_performed, derivation_direction::forward)
    ->Arg(300)
    ->Arg(1'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(derive, backward_from_performed, store_performed, derivation_direction::backward)
    ->Arg(300)
    ->Arg(1'000)
    ->Arg(2'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(derive, forward_doubling, store_doubling, derivation_direction::forward)
    ->Arg(40)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(derive, forward_doubling_over_a_group, store_group_doubling,
                  derivation_direction::forward)
    ->Arg(10)
    ->Arg(1'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(derive, forward_doubling_over_a_wide_set, store_wide_doubling,
                  derivation_direction::forward)
    ->Arg(30)
    ->Arg(300)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qrx
