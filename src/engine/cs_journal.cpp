#include "engine/cs_journal.h"

#include <utility>

#include "engine/cs_area_rules.h"
#include "engine/cs_areas.h"
#include "engine/cs_cache.h"
#include "engine/cs_chain_landings.h"
#include "engine/cs_pending.h"
#include "engine/cs_writers.h"

namespace qrx {
namespace {

// The areas that the unit added are gone again, and the others may be shorter.
bool reread_areas(cs_handle* db) {
  if (db->areas.size() > db->unit_start.areas) db->areas.resize(db->unit_start.areas);
  bool all_read = true;
  for (cs_area& area : db->areas) all_read = reread_area(area) && all_read;
  return all_read;
}

// The unit of a cache has ended or been taken back: a handle without the writer lock lets others
// write again.
void let_cached_changes_go(cs_handle* db) {
  if (std::exchange(db->held_for_cache, false)) dos::release_journal(*db->journal);
}

// A unit that the caller holds open has failed: the files go back to its start, and the handle
// makes no change until the unit is closed.
void take_back_held_unit(cs_handle* db) {
  if (has_cache(db)) {
    if (db->journal != nullptr) take_back_cached_unit(db);
  } else {
    drop_pending_changes(db);
  }
  db->held_unit_lost = true;
}

}  // namespace

bool cs_openjournal(cs_handle* db) {
  db->journal = dos::open_journal(db->areas.front().file_name, area_chain_rules());
  if (!db->journal) return fail(cs_code::cannot_open);
  for (std::uint32_t place = 0; place < db->areas.size(); ++place) {
    dos::attach_journal(*db->journal, *db->areas[place].file, place);
  }
  note_unit_boundary(db);
  return true;
}

bool journal_covers_updates(const cs_handle* db) {
  return db->journal != nullptr && !has_cache(db);
}

bool unit_is_open(const cs_handle* db) {
  return db->journal != nullptr && dos::unit_is_open(*db->journal);
}

void note_unit_boundary(cs_handle* db) {
  db->unit_start.areas = db->areas.size();
  db->unit_start.fill_page = db->fill_page;
  db->unit_start.types.clear();
}

void note_unit_start(cs_handle* db) {
  if (!has_cache(db) && !unit_is_open(db)) note_unit_boundary(db);
}

bool cs_endunit(cs_handle* db) {
  if (db->journal == nullptr || has_cache(db) || db->held_units > 0) return true;
  if (!dos::end_unit(*db->journal)) return fault(cs_code::write_failed);
  db->unit_start.types.clear();
  return true;
}

bool cs_openunit(cs_handle* db) {
  if (!cs_enter(db)) return false;
  if (db->held_units++ == 0) db->held_unit_lost = false;
  return true;
}

bool cs_closeunit(cs_handle* db, unit_ending ending) {
  if (!cs_enter(db, db != nullptr && db->held_units > 0)) return false;
  if (ending == unit_ending::take_back && !db->held_unit_lost) take_back_held_unit(db);
  const bool lost = db->held_unit_lost;
  if (--db->held_units == 0) db->held_unit_lost = false;
  if (ending == unit_ending::take_back) return !db->undo_failed || fault(cs_code::write_failed);
  if (lost) return fail(cs_code::write_failed);
  if (db->held_units > 0 || cs_endunit(db)) return true;
  const cs_code reason = cs_status;
  drop_pending_changes(db);
  return fail(reason);
}

bool end_flush_unit(cs_handle* db) {
  if (db->journal == nullptr || !has_cache(db)) return true;
  // What was left for recovery is not to be declared whole.
  if (db->undo_failed) return fail(cs_code::write_failed);
  if (unit_is_open(db) && !dos::end_unit(*db->journal)) {
    fault(cs_code::write_failed);
    take_back_cached_unit(db);
    return false;
  }
  let_cached_changes_go(db);
  note_unit_boundary(db);
  return true;
}

bool hold_for_cached_change(cs_handle* db) {
  if (db->journal == nullptr || db->has_writer_lock || db->held_for_cache) return true;
  if (!dos::hold_journal(*db->journal)) return write_failure(db);
  db->held_for_cache = true;
  return true;
}

namespace {

void let_held_journal_go(cs_handle* db) {
  // A writer lock taken since holds the journal's lock for as long as it is held.
  if (db->has_writer_lock) return;
  if (!has_cache(db)) {
    dos::release_journal(*db->journal);
  } else if (!cache_holds_changes(db)) {
    let_cached_changes_go(db);
  }
}

}  // namespace

bool hold_for_update(cs_handle* db) {
  if (db->has_writer_lock) return true;
  const bool is_held = db->journal != nullptr &&
                       (unit_is_open(db) || db->held_for_cache || db->held_for_transaction);
  if (db->journal != nullptr && !is_held) {
    const bool held = has_cache(db) ? hold_for_cached_change(db) : dos::hold_journal(*db->journal);
    if (!held) return !has_cache(db) && write_failure(db);
    // A transaction keeps it to its end, so that it takes the journal's lock before any lock of a
    // page or of the free ring, as every other program does: two programs never wait on each
    // other.
    (awaits_commit(db) ? db->held_for_transaction : db->held_for_update) = true;
  }
  if (is_held) return true;
  forget_what_others_may_change(db);
  // Another program's unit may have grown the last area, or been taken back and cut it since.
  if (!refresh_areas(db)) return false;
  if (db->fill_page > last_page(db)) db->fill_page = last_page(db);
  return true;
}

void release_after_update(cs_handle* db) {
  if (std::exchange(db->held_for_update, false)) let_held_journal_go(db);
}

void release_after_transaction(cs_handle* db) {
  if (std::exchange(db->held_for_transaction, false)) let_held_journal_go(db);
}

bool may_change(const cs_handle* db) {
  if (db->held_unit_lost) return fail(cs_code::write_failed);
  return (!db->undo_failed && !db->unit_lost) || fault(cs_code::write_failed);
}

bool cs_undounit(cs_handle* db) {
  // Under a page cache the handle may have learned from changes that are only in the cache.
  if (!unit_is_open(db) && !has_cache(db)) return true;
  if (db->held_units > 0) db->held_unit_lost = true;
  const bool undone =
      !unit_is_open(db) || dos::undo_unit(*db->journal) || fault(cs_code::write_failed);
  if (!undone) db->undo_failed = true;
  db->link_hints.clear();
  forget_landings(db);
  const bool reread = reread_areas(db);
  db->fill_page = db->unit_start.fill_page;
  if (db->fill_page > last_page(db)) db->fill_page = last_page(db);
  if (undone) let_cached_changes_go(db);
  return undone && reread;
}

dos::journal_trouble cs_journaltrouble(const cs_handle* db) {
  return db != nullptr && db->journal != nullptr ? dos::trouble_of(*db->journal)
                                                 : dos::journal_trouble::none;
}

}  // namespace qrx
