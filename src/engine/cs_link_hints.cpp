#include "engine/cs_link_hints.h"

#include <algorithm>

#include "engine/cs_pages.h"

namespace qrx {
namespace {

// A part that is passed holds hundreds of entries in a page of some size, which are counted each
// time a link goes past them, so even one is worth not passing.
constexpr std::uint64_t long_walk = 1;

// A `link_hint*`, or a `const link_hint*` for a const handle.
template <class Handle>
auto* hint_of(Handle* db, dbkey record) {
  const auto found = db->link_hints.find(record);
  return found == db->link_hints.end() ? nullptr : &found->second;
}

// Without the writer lock, another program may have removed the part and reused its slot.
bool is_remembered_part(const record_part& part, const link_hint& hint, const record_part& first) {
  return holds_only_links(part) && std::abs(part.header.type) == first.header.type &&
         link_capacity(part) != 0 && load_link(part, 0) == hint.first_link;
}

}  // namespace

std::optional<held_part> skip_full_parts(cs_handle* db, const held_part& first) {
  const link_hint* hint = hint_of(db, first.part.key);
  if (hint == nullptr || hint->gaps != 0) return first;
  cs_page* page = cs_lockpage(db, hint->part);
  if (page == nullptr) return std::nullopt;
  if (const std::size_t slot = hint->part - page->base; holds_part(*page, slot)) {
    const auto part = part_in_slot(*page, slot);
    if (!part) return std::nullopt;
    if (is_remembered_part(*part, *hint, first.part)) return held_part{page, *part};
  }
  db->link_hints.erase(first.part.key);
  return first;
}

void note_link_added(cs_handle* db, dbkey record, const record_part& part,
                     std::uint64_t parts_walked, cs_link first_link) {
  link_hint* hint = hint_of(db, record);
  if (hint != nullptr && hint->gaps != 0) {
    --hint->gaps;
  } else if (holds_only_links(part) && (hint != nullptr || parts_walked >= long_walk)) {
    db->link_hints[record] = {part.key, first_link};
  }
}

// No entry of the remembered part is freed while it is remembered: the search for one to free
// forgets it first. Only entries before it are, which `gaps` counts.
std::size_t known_in_use(const cs_handle* db, dbkey record, const record_part& part) {
  const link_hint* hint = hint_of(db, record);
  return hint != nullptr && hint->part == part.key && hint->gaps == 0 ? hint->in_use : 0;
}

void note_in_use(cs_handle* db, dbkey record, const record_part& part, std::size_t in_use) {
  link_hint* hint = hint_of(db, record);
  if (hint != nullptr && hint->part == part.key) hint->in_use = in_use;
}

void note_part_searched(cs_handle* db, dbkey record, const record_part& part) {
  const link_hint* hint = hint_of(db, record);
  if (hint != nullptr && hint->part == part.key) db->link_hints.erase(record);
}

void note_link_removed(cs_handle* db, dbkey record, std::size_t entries_gone) {
  link_hint* hint = hint_of(db, record);
  if (hint == nullptr) return;
  ++hint->gaps;
  hint->gaps -= std::min(hint->gaps, entries_gone);
}

}  // namespace qrx
