/*
 * Turns dbkeys into parts of records and follows `next` from part to part, either for reading or
 * with the page locked for update. Keys from a caller are first checked against the database's
 * areas and fail as not found, while keys read from a page count as damage when they lead nowhere.
 * Reading and rewriting a whole record are built on these steps.
 */
#include "engine/cs_record_parts.h"

#include <algorithm>
#include <vector>

#include "engine/cs_areas.h"
#include "engine/cs_pages.h"
#include "engine/cs_trace.h"

namespace qrx {
namespace {

bool is_in_database(cs_handle* db, dbkey key) {
  return cs_areaof(db, key) != nullptr || fail(cs_code::not_found);
}

std::optional<record_part> linked_part_in(const cs_page* page, dbkey key) {
  if (page == nullptr) return std::nullopt;
  if (!holds_part(*page, key - page->base)) return damaged(std::nullopt);
  return part_in_slot(*page, key - page->base);
}

std::optional<record_part> continuation_in(const cs_page* page, const cs_rechdr& previous) {
  const auto part = linked_part_in(page, previous.next);
  // A first part here would mean that the link runs into another record. Types are compared by
  // magnitude because `cut_part` negates the type of parts that go on with the data.
  if (part && (is_first_part(*part) || magnitude(part->header.type) != magnitude(previous.type))) {
    return damaged(std::nullopt);
  }
  count_part_step();
  return part;
}

std::optional<held_part> on_page(cs_page* page, const std::optional<record_part>& part) {
  if (!part) return std::nullopt;
  return held_part{page, *part};
}

}  // namespace

std::optional<record_part> cs_getslot(cs_handle* db, dbkey key) {
  const cs_page* page = is_in_database(db, key) ? cs_getpage(db, key) : nullptr;
  if (page == nullptr) return std::nullopt;
  return part_in_slot(*page, key - page->base);
}

std::optional<record_part> get_linked_part(cs_handle* db, dbkey key) {
  return linked_part_in(cs_getpage(db, key), key);
}

std::optional<record_part> get_linked_part(const cs_page& page, dbkey key) {
  return linked_part_in(&page, key);
}

std::optional<held_part> cs_readrec(cs_handle* db, dbkey key) {
  cs_page* page = is_in_database(db, key) ? cs_lockpage(db, key) : nullptr;
  if (page == nullptr) return std::nullopt;
  return on_page(page, part_in_slot(*page, key - page->base));
}

std::optional<held_part> lock_user_record(cs_handle* db, dbkey record) {
  auto held = cs_readrec(db, record);
  // A plain comparison is enough for the type, since only later parts carry a negated one.
  if (held && (!is_first_part(held->part) || held->part.header.type < first_user_type)) {
    return fail(cs_code::not_found, std::nullopt);
  }
  return held;
}

void cs_putslot(cs_handle* db, const held_part& at, std::size_t offset, byte_view bytes) {
  const byte_span target = at.part.bytes.subspan(offset, bytes.size());
  copy_into(target, bytes);
  cs_markdirty(db, *at.page, target);
}

// The guard remembers the parts visited, so one guard has to serve the whole walk for a circle to
// be noticed.
std::optional<record_part> get_next_part(cs_handle* db, cs_rechdr header, cycle_guard& guard) {
  if (!step_to(guard, header.next)) return std::nullopt;
  return continuation_in(cs_getpage(db, header.next), header);
}

std::optional<held_part> lock_next_part(cs_handle* db, cs_rechdr header, cycle_guard& guard) {
  if (!step_to(guard, header.next)) return std::nullopt;
  cs_page* page = cs_lockpage(db, header.next);
  return on_page(page, continuation_in(page, header));
}

std::optional<record_contents> cs_getrec(cs_handle* db, const record_part& first, byte_span data) {
  record_contents contents;
  const bool read = visit_contents(db, first, [&](const record_part& part) {
    contents.name += load_text(part.name);
    // The size counts all the data even when the buffer is full. With shares of 40 and 60 and a
    // buffer of 50, 40 and then 10 bytes are copied, and the size is 100.
    contents.data_size += part.data.size();
    data = copy_into(data, part.data);
  });
  if (!read) return std::nullopt;
  return contents;
}

bool rewrite_data(cs_handle* db, held_part first, byte_view data) {
  cycle_guard guard;
  for (std::optional at = first; at; at = lock_next_part(db, at->part.header, guard)) {
    const record_part& part = at->part;
    if (holds_only_links(part)) return true;
    // The share starts as zeros, so whatever `data` no longer covers is cleared. New data of 50
    // bytes over shares of 40 and 60 puts 10 bytes and 50 zeros into the second.
    std::vector<std::uint8_t> share(part.data.size());
    copy_into(share, data);
    data = data.subspan(std::min(data.size(), share.size()));
    // The data ends where the links begin, so counting back from there works whether or not the
    // part holds some of the name.
    cs_putslot(db, *at, links_offset(part) - share.size(), share);
    // Link entries come after all the data, so a part that has some is the last with data.
    if (part.header.next == 0 || !part.links.empty()) return true;
  }
  return false;
}

}  // namespace qrx
