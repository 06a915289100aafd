// The link entries in the parts of one record: one half of each of its links.
#pragma once

#include <cstddef>

#include "engine/cs_handle.h"
#include "engine/cs_placement.h"
#include "engine/cs_record_parts.h"

namespace qrx {

// Within an update: puts the link into the record's first free entry. Without one, the last part
// grows, or gets a continuation if its page is full.
bool cs_addlink(cs_handle* db, dbkey record, cs_link link);

// Within an update: removes the first such entry from a user's record, if it has one. A
// continuation that held nothing else goes with it, and its page is added to `thinned`.
bool cs_unlink(cs_handle* db, dbkey record, cs_link link, thinned_pages& thinned);

// Within an update: removes the other half of each of the record's links. A partner that no longer
// exists is passed over. With many partners, some of this may be written before the update ends.
// For each of the record's parts, `thinned` gets the pages that its partners thin and then its own.
bool unlink_partners(cs_handle* db, dbkey record, thinned_pages& thinned);

// Shows `visit`, which must fetch no page, each link of the record in order.
template <class Visit>
bool cs_getlinks(cs_handle* db, dbkey record, Visit visit) {
  const auto first = cs_getslot(db, record);
  const auto visit_links = [&](const record_part& part) {
    for (std::size_t i = 0, used = used_links(part); i < used; ++i) visit(load_link(part, i));
    return true;
  };
  return first && visit_parts(db, *first, visit_links);
}

}  // namespace qrx
