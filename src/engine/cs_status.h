// The engine's status word.
#pragma once

#include <cstdint>

namespace qrx {

enum class cs_code : std::int16_t {
  ok = 0,
  seek_failed = 1,
  write_failed = 2,
  read_failed = 3,
  cannot_open = 5,
  cannot_create = 6,
  dot_in_name = 7,
  out_of_memory = 8,  // also: an index listing above its limit
  inconsistent = 9,
  not_found = 10,
  bad_argument = 11,
  continuation_failed = 14,
  store_failed = 15,
  bad_fill_factor = 16,
  bad_setting = 17,
  tree_refused = 18,
  not_a_definition = 20,
  duplicate = 22,
  locked = 23,
  release_failed = 25,
  transaction_active = 26,
  no_transaction = 27,
  page_not_held = 28,
  no_held_pages = 29,
  no_page_copy = 31,
  invalid = 34,  // a handle, descriptor, header or page lacks its validity byte
  parameters_frozen = 35,
  index_error = 36,
  key_exists = 37,
  empty_search_path = 38,
  beyond_index = 39,
  area_name_too_long = 40,
  no_such_area = 41,
};

// An operation clears it once its arguments pass. After a failure it holds the innermost reason.
inline cs_code cs_status = cs_code::ok;

// How often, since the program started, an area file could not be read or written or was found
// damaged. Unlike the status word it is never cleared.
std::uint64_t cs_fault_count();

// Tells whether there was such a fault in the course of many operations.
struct cs_fault_watch {
  std::uint64_t count_at_start = cs_fault_count();
};

inline bool saw_fault(const cs_fault_watch& watch) {
  return cs_fault_count() != watch.count_at_start;
}

}  // namespace qrx
