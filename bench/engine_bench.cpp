// What each engine operation costs in a small database and in one a hundred times its size.
//
// The small file fits into the processor's caches and the large one does not, so part of every
// difference is the host's: `copy_a_page` shows how much, for each page that an operation reads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/cs_areas.h"
#include "engine/cs_database.h"
#include "engine/cs_dictionary.h"
#include "engine/cs_links.h"
#include "engine/cs_records.h"
#include "engine/cs_trace.h"
#include "engine/cs_writers.h"
#include "testing/scratch_directory.h"

namespace qrx {
namespace {

// Every benchmark does this many operations, so a database keeps roughly its size.
constexpr std::int64_t operations = 5000;

// Indexed records with 40 bytes of data, each linked to the one before it, as a loader would have
// them: under the writer lock.
struct portfolio {
  testing::scratch_directory scratch;
  cs_database handle;
  cs_handle* db;
  entity_type_handle type = cs_define(db, "Field", 4, name_index::kept);
  relation_type_handle uses = cs_definerel(db, "uses", "isUsedBy");
  std::vector<dbkey> keys;  // in random order
  std::mt19937 random{1};

  explicit portfolio(std::int64_t records)
      : handle(cs_create("bench", static_cast<std::int32_t>(records))), db(handle.get()) {
    cs_lockwriter(db);
    while (std::ssize(keys) < records) {
      keys.push_back(store(keys.size()));
      if (keys.size() > 1) cs_relate(db, uses, keys.back(), keys[keys.size() - 2]);
    }
    std::ranges::shuffle(keys, random);
  }

  // Scattered, so that neither the index nor the hash table is filled in order.
  static std::string name(std::size_t number) {
    std::string text;
    for (auto bits = static_cast<std::uint32_t>(number * 2654435761U); text.size() < 8;
         bits /= 26) {
      text += static_cast<char>('A' + bits % 26);
    }
    return text + "-FIELD";
  }

  dbkey store(std::size_t number) const {
    return cs_store(db, type, name(number), std::array<std::uint8_t, 40>{});
  }
};

// Times `operation`, which is given the number of the call and tells whether it succeeded.
template <class Operation>
void measure(benchmark::State& state, Operation operation) {
  std::size_t call = 0;
  cs_iocntreset();
  for ([[maybe_unused]] auto iteration : state) {
    if (!operation(call++)) return state.SkipWithError("the operation failed");
  }
  // Unlike the times, these don't depend on what fits into the processor's caches.
  state.counters["reads"] = static_cast<double>(cs_io.pages_read) / operations;
  state.counters["writes"] = static_cast<double>(cs_io.pages_written) / operations;
}

void store(benchmark::State& state) {
  const portfolio data(state.range());
  measure(state, [&](std::size_t call) { return data.store(data.keys.size() + call) != 0; });
}

void find(benchmark::State& state) {
  portfolio data(state.range());
  measure(state, [&](std::size_t) {
    return cs_find(data.db, data.type, portfolio::name(data.random() % data.keys.size())) != 0;
  });
}

// As a report or a panel reads, without the writer lock: each page is copied.
void find_without_the_lock(benchmark::State& state) {
  portfolio data(state.range());
  cs_unlockwriter(data.db);
  measure(state, [&](std::size_t) {
    return cs_find(data.db, data.type, portfolio::name(data.random() % data.keys.size())) != 0;
  });
}

void relate(benchmark::State& state) {
  const portfolio data(state.range());
  measure(state, [&](std::size_t call) {
    return cs_relate(data.db, data.uses, data.keys[2 * call], data.keys[2 * call + 1]);
  });
}

void findrel(benchmark::State& state) {
  const portfolio data(state.range());
  measure(state, [&](std::size_t call) {
    return !cs_findrel(data.db, data.uses, data.keys[call]).failed();
  });
}

void deletepos(benchmark::State& state) {
  const portfolio data(state.range());
  measure(state, [&](std::size_t call) { return cs_deletepos(data.db, data.keys[call]); });
}

// The argument is the number of links that the record has to begin with.
void relate_to_one_record(benchmark::State& state) {
  const portfolio data(state.range());
  const dbkey hub = data.store(data.keys.size());
  for (const dbkey key : data.keys) cs_relate(data.db, data.uses, hub, key);
  measure(state,
          [&](std::size_t call) { return cs_relate(data.db, data.uses, hub, data.keys[call]); });
}

// The same in transaction mode, each link an update of its own that commits.
void relate_to_one_record_in_transactions(benchmark::State& state) {
  const portfolio data(state.range());
  const dbkey hub = data.store(data.keys.size());
  for (const dbkey key : data.keys) cs_relate(data.db, data.uses, hub, key);
  data.db->direct = false;
  measure(state, [&](std::size_t call) {
    return cs_relate(data.db, data.uses, hub, data.keys[call % data.keys.size()]);
  });
}

// Records in one bucket chain, and after them a record with so many links to itself that they fill
// a run of pages. Each record has as many links as its part has room for.
struct hub_neighbourhood {
  // For the databases that this one makes, until it has closed its own.
  struct page_size_setting {
    explicit page_size_setting(std::int64_t size) {
      cs_setparam(CS_PAGESIZE, static_cast<int>(size));
    }
    ~page_size_setting() { cs_setparam(CS_PAGESIZE, 4096); }
    page_size_setting(const page_size_setting&) = delete;
    page_size_setting& operator=(const page_size_setting&) = delete;
  };

  testing::scratch_directory scratch;
  page_size_setting setting;
  cs_database handle;
  cs_handle* db;
  entity_type_handle type;
  relation_type_handle uses;
  std::vector<dbkey> neighbours;

  hub_neighbourhood(std::int64_t links, std::int64_t page_size)
      : setting(page_size),
        handle(cs_create("bench", 1)),
        db(handle.get()),
        type(cs_define(db, "Field", 4, name_index::none)),
        uses(cs_definerel(db, "uses", "isUsedBy")) {
    cs_lockwriter(db);
    while (std::ssize(neighbours) < operations) {
      const dbkey record =
          cs_store(db, type, portfolio::name(neighbours.size()), std::array<std::uint8_t, 40>{});
      for (int twice = 0; twice < 2; ++twice) cs_relate(db, uses, record, record);
      neighbours.push_back(record);
    }
    const dbkey hub = cs_store(db, type, "HUB", std::array<std::uint8_t, 40>{});
    for (std::int64_t made = 0; made < links; made += 2) cs_relate(db, uses, hub, hub);
  }

  bool relate(std::size_t call) const {
    return cs_relate(db, uses, neighbours[call], neighbours[call]);
  }
};

// Each operation gives one of those records a link more than its part has room for, and so a part
// of its own further along the chain. The second argument is the page size.
void relate_beside_a_hub(benchmark::State& state) {
  const hub_neighbourhood around(state.range(0), state.range(1));
  measure(state, [&](std::size_t call) { return around.relate(call); });
}

// Deletes those records once they have such parts: the handle remembers where each walk for one
// ended, and each delete makes it forget.
void deletepos_beside_a_hub(benchmark::State& state) {
  const hub_neighbourhood around(state.range(0), state.range(1));
  for (std::size_t i = 0; i < around.neighbours.size(); ++i) around.relate(i);
  measure(state,
          [&](std::size_t call) { return cs_deletepos(around.db, around.neighbours[call]); });
}

// No engine operation: just the bytes of a record's page, copied out of the file.
void copy_a_page(benchmark::State& state) {
  const portfolio data(state.range());
  cs_area& area = data.db->areas.front();
  std::vector<std::uint8_t> page(data.db->page_size);
  measure(state, [&](std::size_t call) {
    return dos::read_at(*area.file, page_offset(area, page_base(data.db, data.keys[call])), page);
  });
}

void small_and_large(benchmark::internal::Benchmark* family) {
  family->Arg(10'000)->Arg(1'000'000)->Iterations(operations);
}

BENCHMARK(copy_a_page)->Apply(small_and_large);
BENCHMARK(store)->Apply(small_and_large);
BENCHMARK(find)->Apply(small_and_large);
BENCHMARK(find_without_the_lock)->Apply(small_and_large);
BENCHMARK(relate)->Apply(small_and_large);
BENCHMARK(findrel)->Apply(small_and_large);
BENCHMARK(deletepos)->Apply(small_and_large);
BENCHMARK(relate_to_one_record)->Apply(small_and_large);
BENCHMARK(relate_to_one_record_in_transactions)->Arg(1'000)->Arg(100'000)->Iterations(operations);
BENCHMARK(relate_beside_a_hub)
    ->ArgsProduct({{1'000, 100'000}, {4096, 400}})
    ->Iterations(operations);
BENCHMARK(deletepos_beside_a_hub)
    ->ArgsProduct({{1'000, 100'000}, {4096, 400}})
    ->Iterations(operations);

}  // namespace
}  // namespace qrx
