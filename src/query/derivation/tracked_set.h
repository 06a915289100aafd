// The data fields that hold the value which a derivation follows.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "engine/cs_types.h"
#include "query/object_arrays.h"

namespace qrx {

// The fields that share storage with each field, looked up once. Sets point into the table, so it
// must outlive them.
struct overlap_table {
  cs_handle* db = nullptr;
  std::unordered_map<dbkey, dbkey_chain> of_field;
};

struct tracked_field {
  dbkey field = 0;
  const dbkey_chain* overlaps = nullptr;  // tracked along with it; null for a field on its own

  friend bool operator==(const tracked_field&, const tracked_field&) = default;
};

// In order of addition, and no entry twice.
using tracked_set = std::vector<tracked_field>;

// Whether it is the field of an entry or among an entry's overlaps.
bool is_tracked(dbkey field, const tracked_set& set);

// Adds fields with their overlaps.
void track_field(overlap_table& table, dbkey field, tracked_set& set);
void track_fields(overlap_table& table, std::span<const dbkey> fields, tracked_set& set);

// The two operations below add to `work` what they look at, in fields: one for each field in
// memory, `fields_per_read` for each that they read from the database, and one for every
// `entries_per_field` entries compared. Their cost grows with the overlaps of the entries, which
// the size of a set does not show.
inline constexpr std::uint64_t fields_per_read = 32;
inline constexpr std::uint64_t entries_per_field = 4;

// The field is overwritten: removes every entry that tracks it. When the entry is another field's,
// those of its overlaps that lie clear of this one stay, each on its own. False when there is none.
bool untrack_field(cs_handle* db, dbkey field, tracked_set& set, std::uint64_t& work);

// Adds the other set's entries, except those whose field is tracked by then.
void merge_tracked_set(tracked_set& set, tracked_set other, std::uint64_t& work);

// Sets that wait while a walk is in another branch.
using snapshot_stack = std::vector<tracked_set>;

void push_snapshot(snapshot_stack& stack, tracked_set set);

// An empty stack gives an empty set.
tracked_set pop_snapshot(snapshot_stack& stack);

}  // namespace qrx
