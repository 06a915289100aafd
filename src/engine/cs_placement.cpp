/*
 * Walks a chain of pages to the first one that takes a record, adding a page at the end if none
 * does, and stores the record there. A record too large for one page is cut front to back into
 * parts, each naming the next. Remembered landings shorten later walks, so removing a part drops
 * them first. Pages emptied by removals stay in their chain until a separate last step frees them.
 */
#include "engine/cs_placement.h"

#include <algorithm>
#include <map>

#include "engine/cs_buckets.h"
#include "engine/cs_chain_landings.h"
#include "engine/cs_lookup.h"
#include "engine/cs_page_space.h"
#include "engine/cs_pages.h"
#include "engine/cs_trace.h"
#include "engine/cs_updates.h"

namespace qrx {
namespace {

// What is still to be placed of a record, under the header that it would have as one part.
struct unplaced {
  cs_rechdr header;
  byte_view body;
  std::size_t name_size = 0;
};

unplaced all_of(const new_record& record) { return {record.header, record.body, record.name_size}; }

// The largest body that so many free bytes take.
std::size_t body_room(std::size_t free) { return free - slot_size - part_header_size; }

bool fits(const unplaced& rest, std::size_t free) {
  return slot_size + part_header_size + rest.body.size() <= free;
}

// Only what fits no page is split, and only where half a page is free.
bool can_split(const cs_handle* db, const unplaced& rest, std::size_t free) {
  const std::size_t capacity = page_capacity(db->page_size);
  if (fits(rest, capacity) || free < capacity / 2) return false;
  if (rest.name_size <= body_room(free)) return true;
  // The strict comparison leaves the next part room for at least one byte of data. With 100 bytes
  // of name and room for 60 here, 40 go on, so an empty page must take more than 40.
  return rest.header.data != 0 && rest.name_size - body_room(free) < body_room(capacity);
}

bool takes(const cs_handle* db, const cs_page& page, const unplaced& rest) {
  return slot_count(page) < db->slots_per_page &&
         (fits(rest, free_bytes(page)) || can_split(db, rest, free_bytes(page)));
}

int with_sign_of(int sign, std::size_t size) {
  return sign < 0 ? -static_cast<int>(size) : static_cast<int>(size);
}

// Cuts a part with at most `room` bytes of body off the front.
unplaced cut_part(unplaced& rest, std::size_t room) {
  const std::size_t data_size = magnitude(rest.header.data);
  const std::size_t contents_size = rest.name_size + data_size;
  unplaced part = rest;
  // The cut falls in the name, and the negated data field marks that the rest goes on with it.
  // Name 60, data 100, room 50: the part gets data 0, the rest -100 and 10 bytes of name.
  if (room < rest.name_size) {
    part.header.data = 0;
    rest.header.data = -rest.header.data;
  } else if (room < contents_size) {
    // The cut falls in the data. Name 10, data 100, room 50: the part takes 40, the rest keeps 60.
    part.header.data = with_sign_of(rest.header.data, room - rest.name_size);
    rest.header.data = static_cast<int>(contents_size - room);
    rest.header.type = -std::abs(rest.header.type);
  } else {
    // Only link entries remain for the rest, and none may be cut in two. If an entry had 8 bytes,
    // contents of 30 and room for 50 would give a room of 46.
    room -= (room - contents_size) % link_entry_size;
    rest.header.data = 0;
  }
  part.body = rest.body.first(room);
  part.header.length = with_sign_of(rest.header.length, part_header_size + room);
  rest.body = rest.body.subspan(room);
  rest.name_size -= std::min(rest.name_size, room);
  rest.header.length = -static_cast<int>(part_header_size + rest.body.size());
  return part;
}

cs_page* page_that_takes(cs_handle* db, dbkey start, const unplaced& record,
                         const name_query* rival) {
  // Where the walk ends then depends on nothing but the room in the pages.
  const bool remembers = rival == nullptr && fits(record, page_capacity(db->page_size));
  const std::size_t size = record.body.size();
  std::vector<passed_page> passed;
  std::uint64_t steps = 0;
  const auto landed = [&](cs_page* page) {
    // Every passed page is kept with its own distance from `start`, so the distance from there to
    // the landing is the difference.
    if (remembers && page != nullptr) note_landing(db, passed, size, page->base, steps);
    return page;
  };
  cycle_guard guard;
  for (dbkey base = start; step_to(guard, base);) {
    // A jump counts the steps it saves as if they had been walked. The page it leads to must still
    // pass `takes`.
    if (const auto landing = remembers ? remembered_landing(db, base, size) : std::nullopt) {
      passed.push_back({base, steps});
      steps += landing->steps;
      cs_io.chain_steps += static_cast<std::int64_t>(landing->steps);
      base = landing->page;
      continue;
    }
    cs_page* page = lock_chain_page(db, base);
    if (page == nullptr) break;
    // The rival is looked for before the room is judged, so the landing page is searched too, but
    // no page after it.
    if (rival != nullptr && (find_in_page(db, *page, *rival) || cs_status != cs_code::ok)) {
      return fail(cs_code::duplicate, nullptr);
    }
    if (takes(db, *page, record)) return landed(page);
    if (remembers) passed.push_back({base, steps});
    ++steps;
    ++cs_io.chain_steps;
    base = trailer(*page);
    if (base == 0) return landed(insert_page_after(db, *page, page->base + db->slots_per_page - 1));
    cs_leavepage(db, *page);
  }
  return nullptr;
}

dbkey place(cs_handle* db, cs_page& page, const unplaced& part) {
  cs_markdirty(db, page);
  return add_part(page, part.header, part.body);
}

}  // namespace

// The body starts as zeros, which supplies the NUL and the cleared link slots. For the name "AB"
// and 5 bytes of data, `name_size` is 3 and the data fills bytes 3 to 7.
new_record make_record(int type, std::string_view name, byte_view data, std::size_t link_slots) {
  const std::size_t size = record_size(name, data.size(), link_slots);
  new_record record{.header = {static_cast<int>(size), type, static_cast<int>(data.size())},
                    .body = std::vector<std::uint8_t>(size - part_header_size),
                    .name_size = name.size() + 1};
  copy_into(record.body, bytes_of(name));
  copy_into(byte_span(record.body).subspan(record.name_size), data);
  return record;
}

bool can_be_placed(const cs_handle* db, const new_record& record) {
  const std::size_t capacity = page_capacity(db->page_size);
  return fits(all_of(record), capacity) || can_split(db, all_of(record), capacity);
}

std::optional<dbkey> cs_putrec(cs_handle* db, dbkey start, const new_record& record,
                               const name_query* rival) {
  unplaced rest = all_of(record);
  cs_page* page = page_that_takes(db, start, rest, rival);
  if (page == nullptr) return std::nullopt;
  std::optional<dbkey> first;
  while (!fits(rest, free_bytes(*page))) {
    // The next page comes first because the header of this part has to name it.
    cs_page* next = insert_page_after(db, *page, page->base);
    if (next == nullptr) return std::nullopt;
    unplaced part = cut_part(rest, body_room(free_bytes(*page)));
    part.header.next = next->base;  // the rest goes into slot 0 of the empty page
    const dbkey placed = place(db, *page, part);
    if (!first) first = placed;
    page = next;
    count_part_step();
  }
  const dbkey last = place(db, *page, rest);
  return first.value_or(last);
}

bool delete_part(cs_handle* db, const held_part& doomed) {
  // The removal makes room, so a remembered landing could lead past a page that now takes the
  // record.
  forget_landings(db);
  cs_markdirty(db, *doomed.page);
  return remove_part(*doomed.page, doomed.part);
}

bool cs_deleterec(cs_handle* db, dbkey record) {
  db->link_hints.erase(record);
  cycle_guard guard;
  for (auto at = cs_readrec(db, record); at; at = lock_next_part(db, at->part.header, guard)) {
    // `at` still has the header of the removed part, which leads to the next one. The loop
    // condition fails only when a part cannot be read.
    if (!delete_part(db, *at)) return false;
    if (at->part.header.next == 0) return true;
    if (!write_if_many_held(db)) return false;
  }
  return false;
}

bool free_emptied_pages(cs_handle* db, const thinned_pages& thinned) {
  // A page may be mentioned twice but freed only once. For the list A, B, A with both empty, B
  // goes first, then A. Nothing is freed until every page has been looked at.
  std::map<dbkey, std::size_t> last_mention;
  for (std::size_t i = 0; i < thinned.size(); ++i) {
    const cs_page* page = get_chain_page(db, thinned[i]);
    if (page == nullptr) return false;
    if (slot_count(*page) == 0) last_mention[thinned[i]] = i;
  }
  for (std::size_t i = 0; i < thinned.size(); ++i) {
    const auto emptied = last_mention.find(thinned[i]);
    if (emptied == last_mention.end() || emptied->second != i) continue;
    if (!write_if_many_held(db)) return false;
    cs_page* page = lock_chain_page(db, thinned[i]);
    if (page == nullptr || !cs_freepage(db, *page)) return false;
  }
  return true;
}

}  // namespace qrx
