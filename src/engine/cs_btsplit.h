// Making room in a name index. Everything here runs within an update, on pages fetched for it.
#pragma once

#include <cstddef>

#include "engine/cs_btsearch.h"

namespace qrx {

// One change to an index. The counts along the path include the change already.
struct index_update {
  cs_handle* db = nullptr;
  const cs_typedesc* type = nullptr;
  search_path path;  // the nodes above the page in hand
};

// Adds an entry to a leaf and writes it. A full leaf passes its first entry to its left neighbour
// if it can, and is split if that is not enough.
bool cs_btputentry(index_update& update, index_draft& leaf, std::size_t position,
                   const index_entry& entry);

// Writes the draft as two pages and enters the new one in the parent. The left page keeps `kept`
// entries, or the nearest number with which both pages fit and neither is empty; if the key that
// this would promote has no place in the nodes above, the nearest number whose key has one. Fails
// with `index_error` when there is no such number.
bool cs_btsplit(index_update& update, index_draft& left, std::size_t kept);

}  // namespace qrx
