/*
 * Keeps the fields that hold the value as entries, each a field with a pointer to its overlaps in
 * the shared overlap_table, or with null when it stands alone. Tracking adds entries. Untracking
 * removes each entry that covers the overwritten field and puts back the parts that were not
 * touched. Merging joins the sets of two branches, and the snapshot functions let sets wait on a
 * stack meanwhile. Untracking and merging report their cost through `work`, which the walks count
 * toward their limit.
 */
#include "query/derivation/tracked_set.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "query/storage_overlap.h"

namespace qrx {
namespace {

bool tracks(const tracked_field& entry, dbkey field) {
  return entry.field == field ||
         (entry.overlaps != nullptr && chain_contains(*entry.overlaps, field));
}

// Entries keep a pointer to the chain returned here. It stays good while the table grows, because
// an unordered_map does not move its elements. A field without overlaps is remembered as well,
// with an empty chain.
const dbkey_chain& overlaps_of(overlap_table& table, dbkey field) {
  const auto [entry, is_new] = table.of_field.try_emplace(field);
  if (is_new) {
    for (const dbkey other : overlapping_data_fields(table.db, field)) {
      add_to_chain(entry->second, other);
    }
  }
  return entry->second;
}

// The other overlaps of the entries that track the field by overlap, if they lie clear of it.
dbkey_list fields_spared(cs_handle* db, dbkey field, const tracked_set& set, std::uint64_t& work) {
  dbkey_chain neighbours;
  for (const tracked_field& entry : set) {
    // An entry for the field itself spares nothing, since its overlaps all share storage with what
    // was overwritten. Any entry that gets past this line tracks the field by overlap, so its
    // overlaps pointer is not null.
    if (entry.field == field || !tracks(entry, field)) continue;
    work += entry.overlaps->records.size();
    for (const dbkey other : entry.overlaps->records) {
      if (other != field) add_to_chain(neighbours, other);
    }
  }
  dbkey_list spared = chain_to_array(std::move(neighbours));
  if (spared.empty()) return spared;
  // One read for each candidate and one for the field itself: 3 candidates add 4 * 32 = 128.
  work += (spared.size() + 1) * fields_per_read;
  drop_overlapping_fields(db, field, spared);
  return spared;
}

// `present` is not updated in the loop, so the given fields must not repeat. An entry with
// overlaps does not stand in the way of a lone one for the same field.
void track_on_their_own(std::span<const dbkey> fields, tracked_set& set) {
  if (fields.empty()) return;
  std::unordered_set<dbkey> present;
  for (const tracked_field& entry : set) {
    if (entry.overlaps == nullptr) present.insert(entry.field);
  }
  for (const dbkey field : fields) {
    if (!present.contains(field)) set.push_back({field});
  }
}

void note_tracked(std::unordered_set<dbkey>& tracked, const tracked_field& entry,
                  std::uint64_t& work) {
  tracked.insert(entry.field);
  ++work;
  if (entry.overlaps != nullptr) {
    tracked.insert(entry.overlaps->records.begin(), entry.overlaps->records.end());
    work += entry.overlaps->records.size();
  }
}

}  // namespace

bool is_tracked(dbkey field, const tracked_set& set) {
  return std::ranges::any_of(set, [&](const tracked_field& entry) { return tracks(entry, field); });
}

void track_field(overlap_table& table, dbkey field, tracked_set& set) {
  const tracked_field entry{field, &overlaps_of(table, field)};
  // The table gives the same pointer for the same field each time, so comparing whole entries
  // finds a repeat. A lone entry of that field differs by its null pointer and does not count as
  // one.
  if (std::ranges::find(set, entry) == set.end()) set.push_back(entry);
}

void track_fields(overlap_table& table, std::span<const dbkey> fields, tracked_set& set) {
  for (const dbkey field : fields) track_field(table, field, set);
}

bool untrack_field(cs_handle* db, dbkey field, tracked_set& set, std::uint64_t& work) {
  work += set.size() / entries_per_field;
  if (!is_tracked(field, set)) return false;
  // Has to run before the erase, because it reads the overlaps of the very entries that are about
  // to go. If a group with the parts G and H is tracked and G is overwritten, the group's entry
  // goes and H comes back on its own.
  const dbkey_list spared = fields_spared(db, field, set, work);
  std::erase_if(set, [&](const tracked_field& entry) { return tracks(entry, field); });
  work += set.size() / entries_per_field + spared.size();
  track_on_their_own(spared, set);
  return true;
}

void merge_tracked_set(tracked_set& set, tracked_set other, std::uint64_t& work) {
  work += other.size();
  if (set.empty()) {
    set = std::move(other);
    return;
  }
  // Compares in order, so equal entries in another order take the longer way below, which adds
  // nothing new.
  if (other == set) return;  // as after most branches
  // Every field covered so far, overlaps included, so that each entry of the other set needs one
  // lookup instead of a search through the set.
  std::unordered_set<dbkey> tracked;
  for (const tracked_field& entry : set) note_tracked(tracked, entry, work);
  for (const tracked_field& entry : other) {
    if (tracked.contains(entry.field)) continue;
    set.push_back(entry);
    note_tracked(tracked, entry, work);
  }
}

void push_snapshot(snapshot_stack& stack, tracked_set set) { stack.push_back(std::move(set)); }

tracked_set pop_snapshot(snapshot_stack& stack) {
  // Happens when a walk began inside a branch and so saved nothing on the way in.
  if (stack.empty()) return {};
  tracked_set top = std::move(stack.back());
  stack.pop_back();
  return top;
}

}  // namespace qrx
