#include "engine/cs_free_pages.h"

#include "engine/cs_areas.h"
#include "engine/cs_pages.h"

namespace qrx {
namespace {

constexpr std::int64_t ring_lock_offset = 1;

bool lock_ring(cs_handle* db, lock_mode mode) {
  return cs_lockrange(db->areas.front(), ring_lock_offset, 1, mode);
}

std::optional<dbkey> cs_readhdr(cs_handle* db) {
  pending_changes& pending = db->pending;
  if (pending.ring_anchor) return pending.ring_anchor;
  if (!db->direct && !pending.ring_locked) {
    if (!lock_ring(db, lock_mode::wait)) return std::nullopt;
    pending.ring_locked = true;
  }
  return read_word(db, ring_anchor_offset);
}

// Runs `change` on the anchor, and lets the ring's lock go unless a new anchor is then pending.
template <class Change>
bool change_ring(cs_handle* db, Change change) {
  const std::optional<dbkey> anchor = cs_readhdr(db);
  const bool changed = anchor && change(*anchor);
  return set_pending_anchor(db, db->pending.ring_anchor) && changed;
}

dbkey previous_of(const cs_page& page) { return load_field(page.bytes, cs_pagehdr::ring_previous); }
dbkey next_of(const cs_page& page) { return load_field(page.bytes, cs_pagehdr::ring_next); }

cs_page* lock_free_page(cs_handle* db, dbkey base) {
  cs_page* page = cs_lockpage(db, base);
  if (page == nullptr) return nullptr;
  const bool is_empty_data_page = slot_count(*page) == 0 && !is_index_page(*page);
  return page->base == base && is_free_page(*page) && is_empty_data_page ? page : damaged(nullptr);
}

void join(cs_handle* db, cs_page& previous, cs_page& next) {
  store_field(previous.bytes, cs_pagehdr::ring_next, next.base);
  store_field(next.bytes, cs_pagehdr::ring_previous, previous.base);
  cs_markdirty(db, previous, previous.bytes.first(page_header_size));
  cs_markdirty(db, next, next.bytes.first(page_header_size));
}

bool remove_anchor(cs_handle* db, dbkey anchor) {
  const cs_page* page = lock_free_page(db, anchor);
  if (page == nullptr) return false;
  cs_page* previous = lock_free_page(db, previous_of(*page));
  cs_page* next = previous != nullptr ? lock_free_page(db, next_of(*page)) : nullptr;
  if (next == nullptr) return false;
  if (next_of(*previous) != anchor || previous_of(*next) != anchor) return damaged();
  join(db, *previous, *next);
  db->pending.ring_anchor = previous == page ? 0 : previous->base;
  return true;
}

bool insert_after(cs_handle* db, dbkey anchor, cs_page& page) {
  if (anchor == 0) {
    join(db, page, page);
    db->pending.ring_anchor = page.base;
    return true;
  }
  cs_page* previous = lock_free_page(db, anchor);
  cs_page* next = previous != nullptr ? lock_free_page(db, next_of(*previous)) : nullptr;
  if (next == nullptr) return false;
  if (previous_of(*next) != anchor) return damaged();
  join(db, page, *next);
  join(db, *previous, page);
  return true;
}

}  // namespace

std::optional<dbkey> cs_takefree(cs_handle* db) {
  dbkey taken = 0;
  const bool done = change_ring(db, [&](dbkey anchor) {
    taken = anchor;
    return anchor == 0 || remove_anchor(db, anchor);
  });
  return done ? std::optional(taken) : std::nullopt;
}

bool enter_free_ring(cs_handle* db, cs_page& page) {
  return change_ring(db, [&](dbkey anchor) { return insert_after(db, anchor, page); });
}

bool cs_writehdr(cs_handle* db) {
  const std::optional<dbkey>& anchor = db->pending.ring_anchor;
  return !anchor || write_word(db, ring_anchor_offset, *anchor);
}

bool set_pending_anchor(cs_handle* db, std::optional<dbkey> anchor) {
  pending_changes& pending = db->pending;
  pending.ring_anchor = anchor;
  if (anchor || !pending.ring_locked) return true;
  pending.ring_locked = false;
  return lock_ring(db, lock_mode::unlock);
}

}  // namespace qrx
