// The link entries in the parts of one record: one half of each of its links.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "engine/cs_dictionary.h"
#include "engine/cs_handle.h"
#include "engine/cs_placement.h"
#include "engine/cs_record_parts.h"
#include "engine/cs_type_table.h"

namespace qrx {

// Within an update: puts the link into the record's first free entry. Without one, the last part
// grows, or gets a continuation if its page is full.
bool cs_addlink(cs_handle* db, dbkey record, cs_link link);

// Within an update: removes the first such entry from a user's record, if it has one. A
// continuation that held nothing else goes with it, and its page is added to `thinned`.
bool cs_unlink(cs_handle* db, dbkey record, cs_link link, thinned_pages& thinned);

// The same, and says in `removed` whether the record had the entry.
bool unlink_entry(cs_handle* db, dbkey record, cs_link link, thinned_pages& thinned, bool& removed);

// Within an update: removes the other half of each of the record's links. A partner that cannot be
// read, or that lacks its entry for the way back, is damage (`inconsistent`): the delete stops
// there, so that no link is left one-sided. With many partners, some of this may be written before
// the update ends. For each of the record's parts, `thinned` gets the pages that its partners thin
// and then its own.
bool unlink_partners(cs_handle* db, dbkey record, thinned_pages& thinned);

// Whether a link that was read from a part keeps the rules of the format: its partner is a record,
// not the catalog, and its code one that some relation type has. A partner of 0 is damage. A code
// is checked among the types that the handle knows of; another one joins `unknown`, for
// `are_relation_codes` once no part is needed any more. A catalog entry, whose code is 0, has
// neither rule.
inline bool is_sound_link(const cs_handle* db, cs_link link, std::vector<int>& unknown) {
  if (link.code == 0) return true;
  if (link.partner == 0) return damaged();
  if (!is_known_relation_code(db, link.code)) unknown.push_back(link.code);
  return true;
}

// Shows `visit`, which must fetch no page, each link of the record in order. Fails with
// `inconsistent` when the record's parts break the rules of `used_links` or `is_sound_link`; then
// `visit` may have seen some of the links, and the caller drops what it has made of them.
template <class Visit>
bool cs_getlinks(cs_handle* db, dbkey record, Visit visit) {
  const auto first = cs_getslot(db, record);
  if (!first) return false;
  std::vector<int> unknown;
  bool sound = true;
  const auto visit_links = [&](const record_part& part) {
    const std::optional<std::size_t> used = used_links(part);
    if (!used) return sound = false;
    for (std::size_t i = 0; i < *used; ++i) {
      const cs_link link = load_link(part, i);
      if (!is_sound_link(db, link, unknown)) return sound = false;
      visit(link);
    }
    return true;
  };
  return visit_parts(db, *first, visit_links) && sound &&
         (unknown.empty() || are_relation_codes(db, unknown));
}

}  // namespace qrx
