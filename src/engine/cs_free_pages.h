// The ring of emptied pages that wait for reuse.
//
// A new anchor is written with the pages that it depends on. In transaction mode byte 1 of the
// first area is locked while the ring is looked at, and then for as long as a new anchor is
// pending.
#pragma once

#include <optional>

#include "engine/cs_handle.h"

namespace qrx {

// Takes the anchor out of the ring and gives its base, or 0 when the ring is empty. The page is
// then held. Nothing after a failure.
std::optional<dbkey> cs_takefree(cs_handle* db);

// Puts an empty held page, which is in no chain, after the anchor. A failure changes nothing.
bool enter_free_ring(cs_handle* db, cs_page& page);

// Writes the pending anchor, if there is one.
bool cs_writehdr(cs_handle* db);

// Replaces the pending anchor; with nothing, the ring's lock goes too.
bool set_pending_anchor(cs_handle* db, std::optional<dbkey> anchor);

}  // namespace qrx
