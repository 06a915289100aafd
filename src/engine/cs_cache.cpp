/*
 * Keeps whole pages in memory in a ring that runs from the least to the most recently used, with
 * `by_base` giving each page's position in it. Writes change the copy alone and mark it modified;
 * it reaches the file when its buffer is needed for another page or when the cache is flushed.
 * Without a cache, reads and writes go straight to the file. Ring and map must change together, or
 * a lookup would follow a dead position.
 */
#include "engine/cs_cache.h"

#include <algorithm>

#include "engine/cs_areas.h"
#include "engine/cs_journal.h"
#include "engine/cs_pending.h"

namespace qrx {
namespace {

using cache_position = page_cache::ring_type::iterator;

// Makes a buffer the most recent.
cs_cachebuf* cs_cachelink(page_cache& cache, cache_position position) {
  // Splicing moves the element without copying it, so positions in the map and pointers to the
  // page stay valid.
  cache.ring.splice(cache.ring.end(), cache.ring, position);
  return &*position;
}

cs_cachebuf* cs_cachefind(page_cache& cache, dbkey base) {
  const auto found = cache.by_base.find(base);
  return found == cache.by_base.end() ? nullptr : cs_cachelink(cache, found->second);
}

// A buffer that cannot be written holds changes of a unit that now cannot end whole, so the unit
// is taken back, and the cache is emptied with it.
bool write_back(cs_handle* db, cs_cachebuf& entry) {
  if (!entry.modified) return true;
  if (!cs_writepage(db, entry.buffer.page, {0, db->page_size})) {
    take_back_cached_unit(db);
    return false;
  }
  entry.modified = false;
  return true;
}

// A buffer for a page that has none: a new one while there is room, else the least recent.
cs_cachebuf* cs_cachealloc(cs_handle* db, dbkey base) {
  page_cache& cache = db->cache;
  if (cache.ring.size() < cache.capacity) {
    cache.ring.push_front({make_page_buffer(db->page_size)});
  } else {
    // Must come before the map entry goes. On failure the ring may be empty already, so nothing in
    // it is touched.
    if (!write_back(db, cache.ring.front())) return nullptr;
    cache.by_base.erase(cache.ring.front().buffer.page.base);
  }
  // Both branches leave the buffer at the front. Its bytes are still new or another page's until
  // the caller fills them.
  cache.ring.front().buffer.page.base = base;
  cache.by_base.emplace(base, cache.ring.begin());
  return cs_cachelink(cache, cache.ring.begin());
}

cs_cachebuf* enter_copy(cs_handle* db, const cs_page& page) {
  cs_cachebuf* entry = cs_cachefind(db->cache, page.base);
  if (entry == nullptr) entry = cs_cachealloc(db, page.base);
  if (entry != nullptr) copy_into(entry->buffer.page.bytes, page.bytes);
  return entry;
}

}  // namespace

const cs_page* cs_cacheread(cs_handle* db, cs_page& scratch) {
  if (has_cache(db)) {
    if (cs_cachebuf* entry = cs_cachefind(db->cache, scratch.base)) return &entry->buffer.page;
  }
  // After a miss the result is `scratch` itself, after a hit the cached page. Making room may
  // write another page, so a read can fail on that write.
  return cs_readpage(db, scratch) && cs_cacheput(db, scratch) ? &scratch : nullptr;
}

bool copy_stored_page(cs_handle* db, cs_page& page) {
  const cs_page* stored = cs_cacheread(db, page);
  if (stored == nullptr) return false;
  if (stored != &page) copy_into(page.bytes, stored->bytes);
  return true;
}

bool copy_stored_bytes(cs_handle* db, cs_page& page, byte_range range) {
  return has_cache(db) ? copy_stored_page(db, page) : read_page_bytes(db, page, range);
}

// With a cache the range is ignored and the whole page is copied, so all its bytes must be valid,
// not just those in the range.
bool cs_cachewrite(cs_handle* db, const cs_page& page, byte_range range) {
  if (!has_cache(db)) return cs_writepage(db, page, range);
  if (!hold_for_cached_change(db)) return false;
  cs_cachebuf* entry = enter_copy(db, page);
  if (entry != nullptr) entry->modified = true;
  return entry != nullptr;
}

bool cs_cacheput(cs_handle* db, const cs_page& page) {
  return !has_cache(db) || enter_copy(db, page) != nullptr;
}

bool cs_flushcache(cs_handle* db) {
  for (cs_cachebuf& entry : db->cache.ring) {
    // Must return at once, because taking back the unit empties the ring that this loop runs over.
    if (!write_back(db, entry)) return false;
  }
  return end_flush_unit(db);
}

// Drops modified pages too, without writing them.
void empty_cache(cs_handle* db) {
  db->cache.by_base.clear();
  db->cache.ring.clear();
}

bool cache_holds_changes(const cs_handle* db) {
  return std::ranges::any_of(db->cache.ring, [](const auto& entry) { return entry.modified; });
}

void forget_unmodified_pages(cs_handle* db) {
  page_cache& cache = db->cache;
  for (auto entry = cache.ring.begin(); entry != cache.ring.end();) {
    if (entry->modified) {
      ++entry;
      continue;
    }
    // The base is read from the buffer, so the map entry has to go before the buffer does.
    cache.by_base.erase(entry->buffer.page.base);
    entry = cache.ring.erase(entry);
  }
}

}  // namespace qrx
