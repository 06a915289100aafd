// The table of the pages that are held for update. In transaction mode each is also locked, by its
// first four bytes.
#pragma once

#include "engine/cs_handle.h"

namespace qrx {

// Null when the page of that base is not held.
cs_held* cs_findheld(const cs_handle* db, dbkey base);

// Takes hold of a stored page. A refused lock counts as a conflict.
cs_held* cs_holdpage(cs_handle* db, dbkey base);

// Takes hold of an empty page that it appends to the last area.
cs_held* hold_appended_page(cs_handle* db);

// Hands a held page to the running update.
cs_page* use_held(cs_handle* db, cs_held& held);

// Let one page go, or each that `should_go` names, unwritten. They fail when an unlock does.
bool cs_releasepage(cs_handle* db, const cs_held& held);
bool cs_releaseheld(cs_handle* db, bool (*should_go)(const cs_held&));

}  // namespace qrx
