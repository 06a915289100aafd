#include "engine/cs_pages.h"

#include <algorithm>

#include "engine/cs_areas.h"
#include "engine/cs_cache.h"
#include "engine/cs_free_pages.h"
#include "engine/cs_held_pages.h"

namespace qrx {

const cs_page* cs_getpage(cs_handle* db, dbkey key) {
  const dbkey base = page_base(db, key);
  if (const cs_held* held = cs_findheld(db, base)) return &held->copy.page;
  cs_page& room = db->read_buffer.page;
  room.base = base;
  if (db->cache.capacity != 0) return cs_cacheread(db, room);
  // No other program writes the files while this one holds the writer lock, and this one writes a
  // page only when it ends an update, so a page that is read where it lies stays as it was checked.
  // Without the lock the page is copied, so that its checks hold. A copy of the used part alone
  // costs more in a large file: it has to wait for the header before it knows where that lies.
  if (db->has_writer_lock) return cs_viewpage(db, room, db->read_view);
  return cs_cacheread(db, room);
}

cs_page* cs_lockpage(cs_handle* db, dbkey key) {
  if (db->lock_conflicts != 0) return fail(cs_code::locked, nullptr);
  const dbkey base = page_base(db, key);
  cs_held* held = cs_findheld(db, base);
  if (held == nullptr) held = cs_holdpage(db, base);
  return held != nullptr ? use_held(db, *held) : nullptr;
}

void cs_leavepage(cs_handle* db, const cs_page& page) {
  cs_held& held = *cs_findheld(db, page.base);
  if (--held.state.users > 0 || is_modified(held) || held.state.keep || awaits_commit(db)) return;
  cs_releasepage(db, held);
}

void cs_markdirty(cs_handle* db, const cs_page& page) { cs_markdirty(db, page, page.bytes); }

void cs_markdirty(cs_handle* db, const cs_page& page, byte_view changed) {
  if (changed.empty()) return;
  cs_held& held = *cs_findheld(db, page.base);
  const auto begin = static_cast<std::size_t>(changed.data() - page.bytes.data());
  byte_range& modified = held.state.modified;
  modified.begin = is_modified(held) ? std::min(modified.begin, begin) : begin;
  modified.end = std::max(modified.end, begin + changed.size());
  held.state.changed_at = ++db->pending.clock;
}

cs_page* cs_newpage(cs_handle* db, dbkey back_link) {
  const std::optional<dbkey> reused = cs_takefree(db);
  if (!reused) return nullptr;
  cs_held* held = *reused != 0 ? cs_findheld(db, *reused) : hold_appended_page(db);
  if (held == nullptr) return nullptr;
  cs_page* page = use_held(db, *held);
  if (*reused != 0) format_page(*page);
  store_field(page->bytes, cs_pagehdr::back_link, back_link);
  held->state.is_new = true;
  cs_markdirty(db, *page);
  return page;
}

cs_page* cs_newindexpage(cs_handle* db) {
  cs_page* page = cs_newpage(db, 0);
  if (page != nullptr) set_trailer(*page, leaf_mark);
  return page;
}

}  // namespace qrx
