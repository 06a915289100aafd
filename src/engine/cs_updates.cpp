#include "engine/cs_updates.h"

#include <utility>

#include "engine/cs_chain_landings.h"
#include "engine/cs_journal.h"
#include "engine/cs_pending.h"

namespace qrx {
namespace {

constexpr std::size_t many_held_pages = 32;

}  // namespace

bool begin_update(cs_handle* db) {
  if (db->lock_conflicts != 0) return fail(cs_code::locked);
  if (!may_change(db) || !hold_for_update(db)) return false;
  pending_changes& pending = db->pending;
  note_unit_start(db);
  pending.in_update = true;
  ++pending.update;
  pending.update_start = {pending.buckets.size(), pending.types.size(), pending.ring_anchor};
  return true;
}

namespace {

bool end_update_held(cs_handle* db, bool succeeded) {
  pending_changes& pending = db->pending;
  const bool written_in_part = std::exchange(pending.written_in_part, false);
  // Under a page cache the unit runs from the last flush. A write that failed on the way has lost
  // it, and so has a failed update that wrote some of its pages already, since the cache holds them
  // mixed with those of the updates before.
  if (!take_back_if_write_failed(db) && !succeeded && written_in_part && has_cache(db)) {
    take_back_cached_unit(db);
  }
  pending.in_update = false;
  if (pending.files_taken_back) succeeded = false;
  if (awaits_commit(db)) {
    if (!succeeded) drop_update(db);
    return succeeded;
  }
  if (succeeded && cs_flushheld(db, after_failed_write::undo) && cs_endunit(db)) return true;
  drop_pending_changes(db);
  return false;
}

}  // namespace

bool end_update(cs_handle* db, bool succeeded) {
  const bool ended = end_update_held(db, succeeded);
  release_after_update(db);
  return ended;
}

bool write_if_many_held(cs_handle* db) {
  if (!db->direct || db->pending.held.size() < many_held_pages) return true;
  db->pending.written_in_part = true;
  return cs_flushheld(db, after_failed_write::undo);
}

cs_typedesc& type_for_update(cs_handle* db, const cs_typedesc* type) {
  // The handle owns its descriptors; they are const only to its callers.
  auto* owned = const_cast<cs_typedesc*>(type);
  db->pending.types.push_back({owned, *type});
  return *owned;
}

}  // namespace qrx
