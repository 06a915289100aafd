// Fetching the parts of a record, and walking from one to the next.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "engine/cs_handle.h"

namespace qrx {

// The part that a caller's dbkey names, or `not_found`. It is valid as long as a page from
// `cs_getpage` is.
std::optional<record_part> cs_getslot(cs_handle* db, dbkey key);

// The same for a dbkey that came out of a file: a missing part is `inconsistent`. The second form
// takes the page of the dbkey, which the caller has fetched.
std::optional<record_part> get_linked_part(cs_handle* db, dbkey key);
std::optional<record_part> get_linked_part(const cs_page& page, dbkey key);

// A part on a page that is held for update.
struct held_part {
  cs_page* page = nullptr;
  record_part part;
};

// As `cs_getslot`, for update.
std::optional<held_part> cs_readrec(cs_handle* db, dbkey key);

// The same, but `not_found` for all except the first part of a user's record.
std::optional<held_part> lock_user_record(cs_handle* db, dbkey record);

// Overwrites the part's bytes from `offset` in it on, which must lie within it, and marks them
// changed. The part keeps its length and its place.
void cs_putslot(cs_handle* db, const held_part& at, std::size_t offset, byte_view bytes);

// Where the part's link entries begin, from its start.
inline std::size_t links_offset(const record_part& part) {
  return part.bytes.size() - part.links.size();
}

// The part after the one with this header, which must name one. `inconsistent` when what it names
// is no continuation of the same type, or when the walk goes in a circle.
std::optional<record_part> get_next_part(cs_handle* db, cs_rechdr header, cycle_guard& guard);
std::optional<held_part> lock_next_part(cs_handle* db, cs_rechdr header, cycle_guard& guard);

// Shows `visit` this part and those after it, until it answers false; it must fetch no page. False
// when a part cannot be read.
template <class Visit>
bool visit_parts(cs_handle* db, record_part part, Visit visit) {
  cycle_guard guard;
  while (visit(part) && part.header.next != 0) {
    const auto next = get_next_part(db, part.header, guard);
    if (!next) return false;
    part = *next;
  }
  return true;
}

// The same for just the parts that hold the name and the data.
template <class Visit>
bool visit_contents(cs_handle* db, const record_part& first, Visit visit) {
  return visit_parts(db, first, [&](const record_part& part) {
    if (holds_only_links(part)) return false;
    visit(part);
    return part.links.empty();
  });
}

struct record_contents {
  std::string name;
  std::size_t data_size = 0;
};

// Assembles the name, and as much of the data as fits into `data`, from this part on.
std::optional<record_contents> cs_getrec(cs_handle* db, const record_part& first,
                                         byte_span data = {});

// Overwrites all the data of a record: with `data`, and beyond that with zeros.
bool rewrite_data(cs_handle* db, held_part first, byte_view data);

}  // namespace qrx
