#include "engine/cs_pending.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/cs_buckets.h"
#include "engine/cs_cache.h"
#include "engine/cs_chain_landings.h"
#include "engine/cs_free_pages.h"
#include "engine/cs_held_pages.h"
#include "engine/cs_journal.h"
#include "engine/cs_type_table.h"

namespace qrx {
namespace {

bool cs_flushpage(cs_handle* db, const cs_held& held) {
  return !is_modified(held) || cs_cachewrite(db, held.copy.page, held.state.modified);
}

bool write_all_it_can(cs_handle* db) {
  bool all_written = true;
  for (const auto& held : db->pending.held) all_written = cs_flushpage(db, *held) && all_written;
  for (const bucket_start entry : db->pending.buckets) {
    all_written = write_hash_entry(db, entry) && all_written;
  }
  return cs_writehdr(db) && all_written;
}

// An appended page is known to be empty, and reading it first would cost a second page fault.
bool write_undoably(cs_handle* db, cs_held& held) {
  if (!is_modified(held) || held.state.appended_by != 0) return cs_flushpage(db, held);
  return copy_stored_bytes(db, held.before.page, held.state.modified) && cs_flushpage(db, held);
}

void undo_write(cs_handle* db, cs_held& held) {
  if (held.state.appended_by != 0) format_page(held.before.page);
  if (is_modified(held)) cs_cachewrite(db, held.before.page, held.state.modified);
}

bool write_all_or_nothing(cs_handle* db) {
  const auto& pages = db->pending.held;
  const auto& entries = db->pending.buckets;
  std::size_t pages_written = 0;
  std::size_t entries_written = 0;
  while (pages_written < pages.size() && write_undoably(db, *pages[pages_written])) ++pages_written;
  if (pages_written == pages.size()) {
    while (entries_written < entries.size() && write_hash_entry(db, entries[entries_written])) {
      ++entries_written;
    }
    if (entries_written == entries.size() && cs_writehdr(db)) return true;
  }
  while (entries_written > 0) write_hash_entry(db, {entries[--entries_written].bucket, 0});
  while (pages_written > 0) undo_write(db, *pages[--pages_written]);
  return false;
}

bool write_pending_in_order(cs_handle* db) {
  for (const auto& held : db->pending.held) {
    if (!cs_flushpage(db, *held)) return false;
  }
  for (const bucket_start entry : db->pending.buckets) {
    if (!write_hash_entry(db, entry)) return false;
  }
  return cs_writehdr(db);
}

// The journal takes back what was written when a write fails; under a page cache, all since the
// last flush.
bool write_in_order(cs_handle* db) {
  if (write_pending_in_order(db)) return true;
  // Kept out by another program's writer lock, the cache holds no change since the last flush.
  if (has_cache(db) && cs_status != cs_code::locked) take_back_cached_unit(db);
  return false;
}

// Keeps the first copy of each type that the unit changed.
void save_unit_types(cs_handle* db) {
  auto& saved = db->unit_start.types;
  for (const saved_type& type : db->pending.types) {
    const auto same = [&](const saved_type& known) { return known.type == type.type; };
    if (std::ranges::none_of(saved, same)) saved.push_back(type);
  }
}

void restore_types(cs_handle* db, zone_vector<saved_type>& types, std::size_t kept) {
  for (; types.size() > kept; types.pop_back()) {
    const saved_type& saved = types.back();
    if (saved.before.validity == validity_byte) {
      *saved.type = saved.before;
    } else {
      forget_type(db, *saved.type);
    }
  }
}

// Ends all that is pending, as if it had been written.
bool settle(cs_handle* db) {
  if (db->journal != nullptr) save_unit_types(db);
  db->pending.types.clear();
  if (std::ranges::any_of(db->pending.held, [](const auto& held) { return is_modified(*held); })) {
    forget_in_other_handles(db);
  }
  const bool pages_released =
      cs_releaseheld(db, [](const cs_held& held) { return !held.state.keep; });
  for (const auto& held : db->pending.held) held->state = {.keep = true};
  const bool entries_released = forget_hash_entries(db, 0);
  return set_pending_anchor(db, std::nullopt) && pages_released && entries_released;
}

// Takes back all but the changes to pages.
void return_to(cs_handle* db, const savepoint& point) {
  restore_types(db, db->pending.types, point.types);
  forget_hash_entries(db, point.buckets);
  set_pending_anchor(db, point.ring_anchor);
  forget_landings(db);
  // An update that was refused before it changed a page leaves the hints true.
  const auto was_changed = [](const zone_ptr<cs_held>& held) { return is_modified(*held); };
  if (std::ranges::any_of(db->pending.held, was_changed)) db->link_hints.clear();
}

// A page that cannot be entered stays an empty page that nothing leads to, which does no harm.
void recycle_appended_pages(cs_handle* db, std::uint64_t since_update) {
  std::vector<cs_page*> pages;
  for (const auto& held : db->pending.held) {
    if (held->state.appended_by >= since_update) pages.push_back(&held->copy.page);
  }
  for (cs_page* page : pages) enter_free_ring(db, *page);
}

// Makes a copy that stays held equal to the stored page again, or else marks it for release.
void revert(cs_handle* db, cs_held& held) {
  if (held.state.appended_by != 0) {
    format_page(held.copy.page);
    held.state.modified = {0, db->page_size};
    held.state.keep = false;
  } else if (held.state.keep && is_modified(held)) {
    held.state = {.keep = copy_stored_page(db, held.copy.page)};
  }
}

// The files go back, or have gone back, to the start of the unit: the held pages go with the rest
// of what is pending, but for those that stay, which become the stored pages again.
void drop_unit(cs_handle* db) {
  // Appended pages are let go while their areas still have them.
  cs_releaseheld(
      db, [](const cs_held& held) { return !held.state.keep || held.state.appended_by != 0; });
  // The update that was under way when a cached unit was taken back may have written since.
  if (db->pending.files_taken_back) {
    take_back_cached_unit(db);
  } else {
    cs_undounit(db);
  }
  return_to(db, {});
  restore_types(db, db->unit_start.types, 0);
  for (const auto& held : db->pending.held) revert(db, *held);
  db->pending.files_taken_back = false;
  db->lock_conflicts = 0;
}

}  // namespace

bool cs_flushheld(cs_handle* db, after_failed_write policy) {
  if (db->pending.files_taken_back) return fail(cs_code::write_failed);
  std::ranges::sort(db->pending.held, {}, [](const zone_ptr<cs_held>& held) {
    return std::pair(!held->state.is_new, held->state.changed_at);
  });
  if (db->journal != nullptr) return write_in_order(db) && settle(db);
  if (policy == after_failed_write::undo) return write_all_or_nothing(db) && settle(db);
  const bool all_written = write_all_it_can(db);
  if (!all_written) {  // the files may not hold what the hints describe
    db->link_hints.clear();
    forget_landings(db);
  }
  return settle(db) && all_written;
}

void drop_pending_changes(cs_handle* db) {
  if (db->pending.files_taken_back || (journal_covers_updates(db) && unit_is_open(db))) {
    drop_unit(db);
    return;
  }
  return_to(db, {});
  for (const auto& held : db->pending.held) revert(db, *held);
  cs_releaseheld(
      db, [](const cs_held& held) { return !held.state.keep && held.state.appended_by == 0; });
  db->lock_conflicts = 0;
  recycle_appended_pages(db, 1);
  if (!cs_flushheld(db, after_failed_write::undo)) {
    // Under a page cache, the unit has gone with the write that failed.
    if (db->pending.files_taken_back) {
      drop_unit(db);
      return;
    }
    cs_releaseheld(db, is_modified);
    settle(db);
  }
  db->lock_conflicts = 0;
}

void take_back_cached_unit(cs_handle* db) {
  empty_cache(db);
  cs_undounit(db);
  // What the update under way changed goes first, then what the unit had changed before it.
  restore_types(db, db->pending.types, 0);
  db->pending.update_start.types = 0;
  restore_types(db, db->unit_start.types, 0);
  note_unit_boundary(db);
  db->pending.files_taken_back = db->pending.in_update || !db->pending.held.empty();
  db->unit_lost = true;
}

bool take_back_if_write_failed(cs_handle* db) {
  if (!has_cache(db) || db->journal == nullptr || cs_status != cs_code::write_failed) return false;
  take_back_cached_unit(db);
  return true;
}

void take_back_failed_change(cs_handle* db) {
  if (journal_covers_updates(db)) {
    // A unit that the caller holds open may have changed what the handle knows of the types.
    if (db->held_units > 0) {
      drop_pending_changes(db);
      return;
    }
    cs_undounit(db);
  } else {
    take_back_if_write_failed(db);
  }
}

void drop_update(cs_handle* db) {
  return_to(db, db->pending.update_start);
  for (const auto& held : db->pending.held) {
    if (held->state.update != db->pending.update) continue;
    copy_into(held->copy.page.bytes, held->before.page.bytes);
  }
  recycle_appended_pages(db, db->pending.update);
}

}  // namespace qrx
