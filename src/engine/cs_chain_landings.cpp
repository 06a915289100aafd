/*
 * Remembers in `chain_landings` where walks along bucket chains ended. `note_landing` makes one
 * entry for each page a walk passed, `remembered_landing` finds it by page and part size, and the
 * forget functions drop whole maps, since an entry does not tell which change would make it wrong.
 */
#include "engine/cs_chain_landings.h"

#include "engine/cs_cache.h"
#include "platform/dos/file.h"

namespace qrx {
namespace {

// The page fills the upper half and the size the lower: page 3 and size 20 give
// 0x0000000300000014.
std::uint64_t key_of(dbkey start, std::size_t size) {
  return (std::uint64_t{start} << 32) | static_cast<std::uint32_t>(size);
}

bool is_same_database(const cs_handle* a, const cs_handle* b) {
  return !a->areas.empty() && !b->areas.empty() && a->areas.front().file != nullptr &&
         b->areas.front().file != nullptr &&
         dos::is_same_file(*a->areas.front().file, *b->areas.front().file);
}

}  // namespace

std::optional<chain_landing> remembered_landing(const cs_handle* db, dbkey start,
                                                std::size_t size) {
  const auto found = db->chain_landings.find(key_of(start, size));
  if (found == db->chain_landings.end()) return std::nullopt;
  return found->second;
}

void note_landing(cs_handle* db, const std::vector<passed_page>& passed, std::size_t size,
                  dbkey landing, std::uint64_t steps) {
  for (const passed_page& page : passed) {
    // Steps are kept relative to the passed page: if the walk took 7 and met this page after 2,
    // the entry says 5.
    db->chain_landings[key_of(page.base, size)] = {landing, steps - page.steps};
  }
}

// Clearing costs a pass over the buckets even when there is nothing to clear, and every part that
// is removed asks for it.
void forget_landings(cs_handle* db) {
  if (!db->chain_landings.empty()) db->chain_landings.clear();
}

void forget_what_others_may_change(cs_handle* db) {
  forget_landings(db);
  if (!db->link_hints.empty()) db->link_hints.clear();
  if (!db->cache.ring.empty()) forget_unmodified_pages(db);
}

void forget_in_other_handles(const cs_handle* db) {
  for (cs_handle* other = open_databases; other != nullptr; other = other->next_open) {
    if (other == db || !is_same_database(other, db)) continue;
    forget_landings(other);
    if (!other->link_hints.empty()) other->link_hints.clear();
  }
}

}  // namespace qrx
