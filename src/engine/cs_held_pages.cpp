#include "engine/cs_held_pages.h"

#include <algorithm>

#include "engine/cs_areas.h"
#include "engine/cs_cache.h"

namespace qrx {
namespace {

constexpr std::int64_t lock_region_size = 4;
constexpr std::size_t max_spare_copies = 64;

bool cs_lockregion(cs_handle* db, dbkey base) {
  cs_area* area = cs_areaof(db, base);
  if (area == nullptr) return damaged();
  dos::seek(*area->file, page_offset(*area, base));
  for (int attempt = 0; attempt < std::max(1, db->lock_attempts); ++attempt) {
    if (kr_lock(*area->file, lock_mode::no_wait, lock_region_size)) return true;
  }
  ++db->lock_conflicts;
  return fail(cs_code::locked);
}

bool unlock_region(cs_handle* db, dbkey base) {
  cs_area* area = cs_areaof(db, base);
  if (area == nullptr) return fail(cs_code::release_failed);
  return cs_lockrange(*area, page_offset(*area, base), lock_region_size, lock_mode::unlock);
}

// Enters a copy whose bytes are yet to be filled in.
cs_held& cs_newcopy(cs_handle* db, dbkey base) {
  pending_changes& pending = db->pending;
  if (pending.spare.empty()) {
    pending.spare.push_back(
        make_zone<cs_held>(make_page_buffer(db->page_size), make_page_buffer(db->page_size)));
  }
  cs_held& held = *pending.held.emplace_back(std::move(pending.spare.back()));
  pending.spare.pop_back();
  held.copy.page.base = held.before.page.base = base;
  held.state = {};
  if (!db->direct) pending.ever_held = true;
  return held;
}

// Unlocks the page and keeps its copy for the next fetch. Leaves a null entry in the table.
bool cs_freecopy(cs_handle* db, zone_ptr<cs_held>& entry) {
  const bool unlocked = db->direct || unlock_region(db, entry->copy.page.base);
  if (db->pending.spare.size() < max_spare_copies) db->pending.spare.push_back(std::move(entry));
  entry.reset();
  return unlocked;
}

cs_held* append_to(cs_handle* db, cs_area& area) {
  if (!has_dbkeys_left(area)) return fail(cs_code::store_failed, nullptr);
  cs_page& empty = db->read_buffer.page;
  empty.base = static_cast<dbkey>(end_of(area));
  format_page(empty);
  if (!append_page(db, area, empty)) return nullptr;
  if (!db->direct &&
      !cs_lockrange(area, page_offset(area, empty.base), lock_region_size, lock_mode::wait)) {
    return nullptr;
  }
  cs_held& held = cs_newcopy(db, empty.base);
  format_page(held.copy.page);
  held.state.appended_by = db->pending.update;
  return cs_cacheput(db, held.copy.page) ? &held : nullptr;
}

// Fills a new copy with the stored page.
bool cs_copyin(cs_handle* db, cs_held& held) { return copy_stored_page(db, held.copy.page); }

}  // namespace

// An update holds a handful of pages. A long transaction holds many, but then the host searches its
// list of locks from end to end for each of them as well.
cs_held* cs_findheld(const cs_handle* db, dbkey base) {
  const auto& table = db->pending.held;
  const auto found = std::find_if(table.rbegin(), table.rend(),
                                  [&](const auto& held) { return held->copy.page.base == base; });
  return found == table.rend() ? nullptr : found->get();
}

cs_held* cs_holdpage(cs_handle* db, dbkey base) {
  if (!db->direct && !cs_lockregion(db, base)) return nullptr;
  cs_held& held = cs_newcopy(db, base);
  if (cs_copyin(db, held)) return &held;
  cs_releasepage(db, held);
  return nullptr;
}

cs_held* hold_appended_page(cs_handle* db) {
  if (!db->has_writer_lock && !refresh_areas(db)) return nullptr;
  cs_area& area = db->areas.back();
  if (db->direct || db->cache.capacity != 0) return append_to(db, area);
  cs_held* held = nullptr;
  const bool appended = with_header_locked(area, [&] {
    if (measure_area(area)) held = append_to(db, area);
    return held != nullptr;
  });
  return appended ? held : nullptr;
}

cs_page* use_held(cs_handle* db, cs_held& held) {
  if (awaits_commit(db) && held.state.update != db->pending.update) {
    copy_into(held.before.page.bytes, held.copy.page.bytes);
  }
  held.state.update = db->pending.update;
  held.state.keep = held.state.keep || db->keep_mode;
  ++held.state.users;
  return &held.copy.page;
}

bool cs_releasepage(cs_handle* db, const cs_held& held) {
  auto& table = db->pending.held;
  const auto entry = std::ranges::find(table, &held, &zone_ptr<cs_held>::get);
  const bool unlocked = cs_freecopy(db, *entry);
  table.erase(entry);
  return unlocked;
}

bool cs_releaseheld(cs_handle* db, bool (*should_go)(const cs_held&)) {
  bool all_unlocked = true;
  for (zone_ptr<cs_held>& entry : db->pending.held) {
    if (should_go(*entry)) all_unlocked = cs_freecopy(db, entry) && all_unlocked;
  }
  std::erase(db->pending.held, nullptr);
  return all_unlocked;
}

}  // namespace qrx
