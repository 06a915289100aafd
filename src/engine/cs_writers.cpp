#include "engine/cs_writers.h"

#include <array>
#include <iterator>

#include "engine/cs_areas.h"
#include "engine/cs_cache.h"
#include "engine/cs_chain_landings.h"
#include "engine/cs_journal.h"
#include "engine/cs_pending.h"
#include "engine/cs_type_table.h"
#include "platform/task/yield.h"

namespace qrx {
namespace {

std::int64_t mark_offset(const cs_handle* db) {
  return static_cast<std::int64_t>(db->page_size) - 1;
}

bool lock_mark(cs_handle* db, lock_mode mode) {
  return cs_lockrange(db->areas.front(), mark_offset(db), 1, mode);
}

std::optional<bool> read_mark(cs_handle* db) {
  std::array<std::uint8_t, 1> mark{};
  if (!read_area(db->areas.front(), mark_offset(db), mark)) return std::nullopt;
  return mark[0] == mark_in_use;
}

// Whether another handle holds the writer lock. Leaves the status as it was.
bool is_held_elsewhere(cs_handle* db) {
  dos::file& first = *db->areas.front().file;
  dos::seek(first, mark_offset(db));
  if (!kr_lock(first, lock_mode::no_wait, 1)) return true;
  dos::seek(first, mark_offset(db));
  kr_lock(first, lock_mode::unlock, 1);
  return false;
}

void flush_open_databases() {
  for (cs_handle* db = open_databases; db != nullptr; db = db->next_open) cs_flushcache(db);
}

// The first area stays open, since the lock belongs to its file. The others may have been moved.
bool reopen_areas(cs_handle* db) {
  zone_vector<cs_area> further;
  cs_area& first = db->areas.front();
  if (!reread_area(first) || !open_areas_after(first, 0, further)) return false;
  db->areas.resize(1);
  std::ranges::move(further, std::back_inserter(db->areas));
  return true;
}

bool read_afresh(cs_handle* db) {
  if (!cs_flushcache(db)) return false;
  empty_cache(db);
  db->link_hints.clear();
  forget_landings(db);
  if (!reopen_areas(db)) return false;
  db->fill_page = last_page(db);
  if (!reload_index_roots(db)) return false;
  note_unit_boundary(db);
  db->unit_lost = false;
  return true;
}

}  // namespace

bool cs_lockwriter(cs_handle* db) {
  if (!cs_enter(db)) return false;
  if (db->has_writer_lock) return true;
  if (!db->pending.held.empty()) return fail(cs_code::transaction_active);
  // The journal's lock comes after the writer lock, in every program: one that waits for the
  // writer lock holds no journal's lock for its cached changes, else the holder of the writer lock
  // would wait for it in turn.
  if (db->held_for_cache && !cs_flushcache(db)) return false;
  if (!lock_mark(db, lock_mode::wait)) return false;
  // A unit that a writer that is gone left open is taken back before anything is read.
  const bool journal_held =
      db->journal == nullptr || dos::hold_journal(*db->journal) || fail(cs_code::locked);
  // The lock that changes in the cache took is the writer's from now on.
  if (journal_held) db->held_for_cache = false;
  if (!journal_held || !read_afresh(db)) {
    if (journal_held && db->journal != nullptr) dos::release_journal(*db->journal);
    lock_mark(db, lock_mode::unlock);
    return false;
  }
  db->has_writer_lock = true;
  task::hold_interrupts(flush_open_databases);
  return true;
}

bool cs_unlockwriter(cs_handle* db) {
  if (!cs_enter(db)) return false;
  if (!db->has_writer_lock) return fail(cs_code::locked);
  const bool flushed = cs_flushcache(db);
  if (db->journal != nullptr) dos::release_journal(*db->journal);
  const bool unlocked = lock_mark(db, lock_mode::unlock);
  db->has_writer_lock = false;
  forget_what_others_may_change(db);
  task::release_interrupts();
  return flushed && unlocked;
}

bool cs_setinuse(cs_handle* db, bool in_use) {
  if (db == nullptr || !may_change(db)) return false;
  // The mark is not cleared before the work that it stands for is in the files.
  if (!in_use && !cs_flushcache(db)) return false;
  cs_area& area = db->areas.front();
  const bool changed = with_header_locked(area, [&] {
    const std::optional<bool> was_in_use = read_mark(db);
    if (!was_in_use) return false;
    if (*was_in_use == in_use) return fail(cs_code::locked);
    note_unit_start(db);
    return write_area(db, area, mark_offset(db),
                      std::array{in_use ? mark_in_use : mark_released}) &&
           cs_endunit(db);
  });
  // Not under the lock of the header, which taking the unit back reads again.
  if (!changed) take_back_failed_change(db);
  return changed;
}

bool write_failure(cs_handle* db) {
  // The journal's lock is the writer's for as long as it holds its own, so a handle without it
  // cannot begin a unit of work; nor while another handle's page cache holds changes, or its
  // unit of work runs long.
  const bool is_kept_out = !db->has_writer_lock && db->journal != nullptr &&
                           !dos::unit_is_open(*db->journal) &&
                           (dos::was_kept_out(*db->journal) || is_held_elsewhere(db));
  return is_kept_out ? fail(cs_code::locked) : fault(cs_code::write_failed);
}

bool cs_isinuse(cs_handle* db) { return cs_enter(db) && read_mark(db).value_or(false); }

}  // namespace qrx
