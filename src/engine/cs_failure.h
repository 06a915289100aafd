// How the engine's own code reports a failure, and notices a chain that never ends.
#pragma once

#include <cstdint>

#include "engine/cs_status.h"

namespace qrx {

// Records the code unless a reason is there already, so the innermost one is kept.
void record_status(cs_code code);

// The same for a failed transfer or for damage, which `cs_fault_count` counts.
void record_fault(cs_code code);

// Each records its reason and gives back `result`: `return fail(cs_code::not_found, nullptr);`
template <class T = bool>
T fail(cs_code code, T result = {}) {
  record_status(code);
  return result;
}

template <class T = bool>
T fault(cs_code code, T result = {}) {
  record_fault(code);
  return result;
}

template <class T = bool>
T damaged(T result = {}) {
  return fault(cs_code::inconsistent, result);
}

// Watches one walk along stored links, in constant space (Brent's method).
struct cycle_guard {
  std::uint64_t steps = 0;
  std::uint32_t landmark = 0;
};

// To be told every link that the walk follows. Fails with `inconsistent` soon after the walk has
// begun to repeat itself.
inline bool step_to(cycle_guard& guard, std::uint32_t link) {
  if (guard.steps != 0 && link == guard.landmark) return damaged();
  ++guard.steps;
  if ((guard.steps & (guard.steps - 1)) == 0) guard.landmark = link;
  return true;
}

}  // namespace qrx
