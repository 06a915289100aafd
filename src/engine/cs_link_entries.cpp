/*
 * Adds and removes the links of records, whose entries lie in a chain of parts: the record itself
 * and its overflow parts. `cs_addlink` goes along the chain to a part with room and, if there is
 * none, lets the last part grow or hangs a new one behind it. `unlink_entry` searches the chain
 * for one link, and `unlink_partners` uses it to remove the way back from the partners of a
 * record. Pages that lose a whole part are collected in `thinned` for the caller.
 */
#include "engine/cs_link_entries.h"

#include <algorithm>
#include <array>
#include <vector>

#include "engine/cs_buckets.h"
#include "engine/cs_dictionary.h"
#include "engine/cs_link_hints.h"
#include "engine/cs_page_space.h"
#include "engine/cs_pages.h"
#include "engine/cs_records.h"
#include "engine/cs_trace.h"
#include "engine/cs_updates.h"

namespace qrx {
namespace {

constexpr std::size_t default_growth = 100;
// An overflow part is a record too, so its header and entries together must stay within
// `max_record_size`.
constexpr std::size_t max_growth = (max_record_size - part_header_size) / link_entry_size;

// By how many entries the links of a part of this record type grow.
std::size_t cs_linktune(const cs_handle* db, int record_type) {
  // A `link_slots` of 40 gives 40 entries, as far as `max_growth` allows; 0, a negative value or
  // an unknown type gives 100.
  const cs_typedesc* type = cs_typeof(db, record_type);
  if (type == nullptr || type->link_slots <= 0) return default_growth;
  return std::min(magnitude(type->link_slots), max_growth);
}

void set_next_part(cs_handle* db, const held_part& at, dbkey next) {
  cs_rechdr header = at.part.header;
  header.next = next;
  std::array<std::uint8_t, part_header_size> bytes{};
  store_part_header(bytes, header);
  cs_putslot(db, at, 0, bytes);
}

bool grow_in_place(cs_handle* db, const held_part& full, std::size_t growth, cs_link link) {
  const std::size_t entry = entry_size(full.part);
  // The part may end in bytes too few for an entry, and the new entry starts over them. If an
  // entry had 8 bytes, links of 20 bytes would leave 4, and it would start 4 bytes before the old
  // end.
  const std::size_t entries_end = full.part.bytes.size() - full.part.links.size() % entry;
  const byte_span grown = lengthen_part(*full.page, full.part, growth);
  if (grown.empty()) return false;
  store_link(grown.subspan(entries_end, entry), link);
  cs_markdirty(db, *full.page);
  return true;
}

bool add_overflow_part(cs_handle* db, const held_part& full, std::size_t entries, cs_link link) {
  const std::size_t entry = entry_size(full.part);
  new_record overflow{.body = std::vector<std::uint8_t>(entries * entry)};
  overflow.header = {-static_cast<int>(part_header_size + entries * entry), full.part.header.type};
  store_link(byte_span(overflow.body).first(entry), link);
  // The new part goes to the page that the trailer names. Where it names none, a page is put in
  // first, and the trailer is read again below.
  if (trailer(*full.page) == 0 && insert_page_after(db, *full.page, full.part.key) == nullptr) {
    return false;
  }
  const std::optional<dbkey> placed = cs_putrec(db, trailer(*full.page), overflow);
  if (!placed) return fail(cs_code::continuation_failed);
  // Linked in last, so that the chain does not point to a part that could not be placed.
  set_next_part(db, full, *placed);
  count_part_step();
  return true;
}

bool add_after_last_entry(cs_handle* db, const held_part& full, cs_link link) {
  const std::size_t entry = entry_size(full.part);
  const std::size_t entries = cs_linktune(db, full.part.header.type);
  const std::size_t free = free_bytes(*full.page);
  if (free >= entries * entry) return grow_in_place(db, full, entries * entry, link);
  if (free > link_entry_size) return grow_in_place(db, full, free - free % entry, link);
  if (full.part.header.type != catalog_type) return add_overflow_part(db, full, entries, link);
  // The catalog's links grow by the capacity of the last part, so by as much again, or by one
  // entry where that is 0.
  return add_overflow_part(db, full, std::max<std::size_t>(link_capacity(full.part), 1), link);
}

// The entries after it move down by one, and the last used one becomes free.
void remove_entry(cs_handle* db, const held_part& at, std::size_t index, std::size_t used) {
  const byte_span moved =
      at.part.links.subspan(index * link_entry_size, (used - index) * link_entry_size);
  copy_into(moved, moved.subspan(link_entry_size));
  std::ranges::fill(moved.last(link_entry_size), std::uint8_t{0});
  cs_markdirty(db, *at.page, moved);
}

struct links_of_part {
  dbkey page = 0;
  std::vector<cs_link> links;
};

// Checked as `cs_getlinks` checks them.
std::optional<std::vector<links_of_part>> links_by_part(cs_handle* db, dbkey record) {
  std::vector<links_of_part> parts;
  std::vector<int> unknown;
  bool sound = true;
  const auto copy_links = [&](const record_part& part) {
    const std::optional<std::size_t> used = used_links(part);
    // The assignment ends the visit and also records why, since `sound` is tested beside the
    // result of `visit_parts`.
    if (!used) return sound = false;
    parts.push_back({page_base(db, part.key), std::vector<cs_link>(*used)});
    std::vector<cs_link>& links = parts.back().links;
    for (std::size_t i = 0; i < links.size(); ++i) {
      links[i] = load_link(part, i);
      if (!is_sound_link(db, links[i], unknown)) return sound = false;
    }
    return true;
  };
  const auto first = cs_getslot(db, record);
  if (!first || !visit_parts(db, *first, copy_links) || !sound ||
      (!unknown.empty() && !are_relation_codes(db, unknown))) {
    return std::nullopt;
  }
  return parts;
}

// The partner of a link that a record holds is promised, and so is its entry for the way back: a
// delete that cannot read the one or find the other is stopped by the damage before it goes on.
bool unlink_partner(cs_handle* db, dbkey record, cs_link link, thinned_pages& thinned) {
  // The way back of a link to itself lies among the record's own entries, which are left alone
  // here.
  if (link.partner == record) return true;
  bool removed = false;
  // If record 7 holds code 3 to partner 12, then record 12 must hold code -3 to partner 7.
  if (!unlink_entry(db, link.partner, {-link.code, record}, thinned, removed)) {
    if (cs_status != cs_code::not_found) return false;
    cs_status = cs_code::ok;
    return damaged();
  }
  return removed ? write_if_many_held(db) : damaged();
}

}  // namespace

bool cs_addlink(cs_handle* db, dbkey record, cs_link link) {
  std::optional<held_part> at = cs_readrec(db, record);
  if (!at) return false;
  if (at->part.header.next != 0) at = skip_full_parts(db, *at);
  for (cycle_guard guard; at; at = lock_next_part(db, at->part.header, guard)) {
    const record_part& part = at->part;
    const std::optional<std::size_t> in_use = used_links(part, known_in_use(db, record, part));
    if (!in_use) return false;
    const std::size_t used = *in_use;
    const bool has_room = used < link_capacity(part);
    if (!has_room && part.header.next != 0) {
      cs_leavepage(db, *at->page);
      continue;
    }
    // Noted before the write, while `part` still describes the page. The last argument is the
    // part's first link, which in an empty part is the new one.
    note_link_added(db, record, part, guard.steps, used == 0 ? link : load_link(part, 0));
    if (!has_room) return add_after_last_entry(db, *at, link);
    std::array<std::uint8_t, link_entry_size> bytes{};
    const byte_span entry = byte_span(bytes).first(entry_size(part));
    store_link(entry, link);
    cs_putslot(db, *at, links_offset(part) + used * entry.size(), entry);
    note_in_use(db, record, part, used + 1);
    return true;
  }
  return false;
}

bool cs_unlink(cs_handle* db, dbkey record, cs_link link, thinned_pages& thinned) {
  // A link that was not there is no failure here, and the caller is not told, as `removed` is not
  // passed on.
  bool removed = false;
  return unlink_entry(db, record, link, thinned, removed);
}

// The part before is kept at hand because its `next` must change if this part goes. True with
// `removed` still false means that the chain was searched to its end; false means a failure.
bool unlink_entry(cs_handle* db, dbkey record, cs_link link, thinned_pages& thinned,
                  bool& removed) {
  std::optional<held_part> previous;
  cycle_guard guard;
  for (auto at = lock_user_record(db, record); at;
       at = lock_next_part(db, at->part.header, guard)) {
    const record_part& part = at->part;
    if (previous) note_part_searched(db, record, part);
    const std::optional<link_search> found = find_link(part, link);
    if (!found) return false;
    if (const auto index = found->index) {
      // An overflow part goes with its last link. The first part is the record itself and stays
      // even without links.
      const bool goes_whole = previous && holds_only_links(part) && found->used == 1;
      removed = true;
      note_link_removed(db, record, goes_whole ? link_capacity(part) : 0);
      if (!goes_whole) {
        remove_entry(db, *at, *index, found->used);
        return true;
      }
      // The chain is led round the part before it is deleted, and its `next` and page base are
      // taken while it is still there.
      set_next_part(db, *previous, part.header.next);
      thinned.push_back(at->page->base);
      return delete_part(db, *at);
    }
    if (part.header.next == 0) return true;
    if (previous) cs_leavepage(db, *previous->page);
    previous = at;
  }
  return false;
}

bool unlink_partners(cs_handle* db, dbkey record, thinned_pages& thinned) {
  // The links are copied out first, since the work on a partner may change a page that they lie
  // on.
  const auto parts = links_by_part(db, record);
  if (!parts) return false;
  for (const links_of_part& part : *parts) {
    for (const cs_link link : part.links) {
      if (!unlink_partner(db, record, link, thinned)) return false;
    }
    thinned.push_back(part.page);
  }
  return true;
}

}  // namespace qrx
