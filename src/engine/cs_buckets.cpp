/*
 * Finds the first page of a bucket's chain through the hash table, and adds pages to chains or
 * takes them out. A new hash entry waits in `db->pending.buckets`, where lookups see it before
 * they turn to the file. Outside direct mode its lock is taken before the entry is made and is
 * held until the entry is forgotten. In a chain, the trailer names the next page and the back link
 * holds a dbkey in the previous one; a back link of 0 marks a page that can start a bucket.
 */
#include "engine/cs_buckets.h"

#include <algorithm>
#include <limits>

#include "engine/cs_areas.h"
#include "engine/cs_chain_landings.h"
#include "engine/cs_free_pages.h"
#include "engine/cs_pages.h"
#include "engine/cs_trace.h"

namespace qrx {
namespace {

// The table begins one page into the file. The bucket is widened before the multiplication, so
// that a high number cannot overflow 32 bits.
std::int64_t entry_offset(const cs_handle* db, std::uint32_t bucket) {
  return static_cast<std::int64_t>(db->page_size) + std::int64_t{bucket} * hash_entry_size;
}

bool lock_entry(cs_handle* db, std::uint32_t bucket, lock_mode mode) {
  return db->direct ||
         cs_lockrange(db->areas.front(), entry_offset(db, bucket), hash_entry_size, mode);
}

// Pending entries come first because the file may still show such a bucket as empty, and a second
// page would then be started for it.
std::optional<std::uint32_t> read_entry(cs_handle* db, std::uint32_t bucket) {
  const auto& pending = db->pending.buckets;
  const auto found = std::ranges::find(pending, bucket, &bucket_start::bucket);
  if (found != pending.end()) return found->page_number;
  ++cs_io.pages_read;
  return read_word(db, entry_offset(db, bucket));
}

bool can_start_bucket(const cs_handle* db, const cs_page& page) {
  const auto page_size = static_cast<std::int64_t>(db->page_size);
  // With a page size of 4096 and a fill factor of 80, 3276 bytes may be filled and the reserve is
  // 820. The page needs more than that and one slot free.
  const std::int64_t reserve = page_size - page_size * db->fill_factor / 100;
  return is_record_page(page) && back_link(page) == 0 && slot_count(page) < db->slots_per_page &&
         std::cmp_greater(free_bytes(page), reserve + std::int64_t{slot_size});
}

// The fill page stays the same after a bucket starts there, so several buckets can share it until
// it fails the check.
bool start_bucket(cs_handle* db, std::uint32_t bucket) {
  const cs_page* page = cs_lockpage(db, db->fill_page);
  if (page == nullptr || (!can_start_bucket(db, *page) && !renew_fill_page(db))) return false;
  start_bucket_at_fill_page(db, bucket);
  return true;
}

template <class Page>
Page* as_chain_page(Page* page, dbkey base) {
  // A null page is passed on without a new error, as the fetch has failed already.
  if (page == nullptr) return nullptr;
  return page->base == base && is_record_page(*page) ? page : damaged(nullptr);
}

// Lets `next`, if there is one, follow `page`, with `back` as its back link.
bool chain_to(cs_handle* db, cs_page& page, dbkey next, dbkey back) {
  // The follower is fetched before anything is stored, so a failure here leaves both pages
  // unchanged.
  if (next != 0) {
    cs_page* follower = lock_chain_page(db, next);
    if (follower == nullptr) return false;
    // Some files have 0 in the page after page 1. It may then start a bucket, and must stay.
    if (back_link(*follower) != 0) store_field(follower->bytes, cs_pagehdr::back_link, back);
    cs_markdirty(db, *follower, follower->bytes.first(page_header_size));
  }
  set_trailer(page, next);
  cs_markdirty(db, page, page.bytes.last(trailer_size));
  return true;
}

}  // namespace

std::optional<dbkey> cs_hashslot(cs_handle* db, std::uint32_t bucket) {
  // An unreadable entry also becomes 0 here; callers tell it from an empty bucket by the status.
  const std::uint32_t page_number = read_entry(db, bucket).value_or(0);
  if (page_number == 0) return std::nullopt;
  // Page numbers in the table count from 1, as 0 means empty. With 255 slots per page, page 3 has
  // the base 2 * 255 = 510, and `start_bucket_at_fill_page` turns 510 back into 3.
  const std::uint64_t base = std::uint64_t{page_number - 1} * db->slots_per_page;
  if (base > std::numeric_limits<dbkey>::max()) return damaged(std::nullopt);
  return static_cast<dbkey>(base);
}

std::optional<dbkey> cs_bucket(cs_handle* db, std::uint32_t bucket) {
  std::optional<dbkey> start = cs_hashslot(db, bucket);
  if (start || cs_status != cs_code::ok) return start;
  if (!lock_entry(db, bucket, lock_mode::no_wait)) return std::nullopt;
  // Another program may have filled the entry before the lock was granted.
  if (!db->direct) start = cs_hashslot(db, bucket);
  // Success returns without unlocking, as the pending entry now needs the lock. The other ways out
  // release it below.
  if (!start && cs_status == cs_code::ok && start_bucket(db, bucket)) return db->fill_page;
  return lock_entry(db, bucket, lock_mode::unlock) ? start : std::nullopt;
}

void start_bucket_at_fill_page(cs_handle* db, std::uint32_t bucket) {
  db->pending.buckets.push_back({bucket, db->fill_page / db->slots_per_page + 1});
}

bool renew_fill_page(cs_handle* db) {
  const cs_page* page = cs_newpage(db, 0);
  if (page != nullptr) db->fill_page = page->base;
  return page != nullptr;
}

// Leaves the pending entry and its lock in place; `forget_hash_entries` removes them.
bool write_hash_entry(cs_handle* db, bucket_start entry) {
  ++cs_io.pages_written;
  return write_word(db, entry_offset(db, entry.bucket), entry.page_number);
}

bool forget_hash_entries(cs_handle* db, std::size_t kept) {
  bool all_unlocked = true;
  for (auto& pending = db->pending.buckets; pending.size() > kept; pending.pop_back()) {
    // The unlock stands first in the condition so that it runs for the remaining entries even
    // after one has failed.
    all_unlocked = lock_entry(db, pending.back().bucket, lock_mode::unlock) && all_unlocked;
  }
  return all_unlocked;
}

const cs_page* get_chain_page(cs_handle* db, dbkey base) {
  return as_chain_page(cs_getpage(db, base), base);
}

cs_page* lock_chain_page(cs_handle* db, dbkey base) {
  return as_chain_page(cs_lockpage(db, base), base);
}

cs_page* insert_page_after(cs_handle* db, cs_page& page, dbkey reason) {
  // A back link of 0 would say that the new page starts a bucket.
  const dbkey back = reason != 0 ? reason : db->slots_per_page - 1;
  if (trailer(page) != 0) forget_landings(db);
  cs_page* added = cs_newpage(db, back);
  // The new page is tied to the old follower before `page` gives up its link: A, B becomes A, N,
  // B, and `trailer(page)` must be read while it still names B.
  if (added == nullptr || !chain_to(db, *added, trailer(page), added->base)) return nullptr;
  return chain_to(db, page, added->base, back) ? added : nullptr;
}

bool cs_freepage(cs_handle* db, cs_page& page) {
  const dbkey back = back_link(page);
  // The hash table names this page, so it stays where it is even when empty, and that counts as
  // success.
  if (back == 0) return true;
  cs_page* previous = lock_chain_page(db, page_base(db, back));
  if (previous == nullptr) return false;
  // Checked before any change: the previous page must be another one and must lead here, or
  // unlinking would cut a different chain.
  if (previous == &page || trailer(*previous) != page.base) return damaged();
  forget_landings(db);
  return chain_to(db, *previous, trailer(page), back) && enter_free_ring(db, page);
}

}  // namespace qrx
