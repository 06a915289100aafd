// The cost of replacing one object among many live ones, with the general heap for comparison.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <random>
#include <vector>

#include "support/kr_memory.h"

namespace qrx {
namespace {

// Keys, symbols, tree nodes and short texts.
constexpr std::array<std::size_t, 8> sizes = {2, 4, 8, 12, 24, 48, 56, 90};

// The objects replaced are this many at any population, spread evenly over it, so that the figures
// differ by the allocator's work and as little as may be by the processor's caches.
constexpr std::size_t replaced_objects = 1000;

void* heap_block(std::size_t size) { return std::calloc(1, size); }

template <auto Take, auto GiveBack>
void replace_object(benchmark::State& state) {
  std::minstd_rand random(1);
  std::vector<void*> live(static_cast<std::size_t>(state.range(0)));
  for (void*& object : live) object = Take(sizes[random() % sizes.size()]);

  const std::size_t spacing = live.size() / replaced_objects;
  for ([[maybe_unused]] auto iteration : state) {
    void*& object = live[random() % replaced_objects * spacing];
    GiveBack(object);
    object = Take(sizes[random() % sizes.size()]);
  }
  for (void* object : live) GiveBack(object);
  kr_release_all_zones();
}

BENCHMARK(replace_object<kr_getmem, kr_freemem>)->Name("zones")->Arg(5'000)->Arg(5'000'000);
BENCHMARK(replace_object<heap_block, std::free>)->Name("heap")->Arg(5'000)->Arg(5'000'000);

}  // namespace
}  // namespace qrx
