// Fetching, changing and making pages. A page is named by any dbkey in it.
//
// A fetch that fails gives null and has recorded why. A page that no area has is `inconsistent`,
// since such a dbkey came out of a file; a caller's dbkey is first tried with `cs_areaof`.
//
// Changes are made between `begin_update` and `end_update` (cs_updates.h), on private copies. They
// reach the files when the update, or in transaction mode its transaction, ends well, and are
// otherwise dropped. So code that fails half way just returns: it has nothing to undo.
#pragma once

#include <cstddef>

#include "engine/cs_handle.h"

namespace qrx {

// Fetches a page for reading, with any changes that are pending on it. It takes no lock in either
// mode. The bytes are valid only until the next call, for this handle, of any function that fetches
// or makes a page, or that ends an update. With the writer lock and no cache they are those of the
// file itself, and must not be changed.
const cs_page* cs_getpage(cs_handle* db, dbkey key);

// Fetches a page for update; in transaction mode it is locked. The bytes stay valid, and where they
// are, until the update ends, however many other pages are fetched. Fetching it again costs no read
// and gives the same object.
cs_page* cs_lockpage(cs_handle* db, dbkey key);

// Says that the caller is done with a page from `cs_lockpage`, so that a long walk does not hold
// all the pages it passed. A page that was changed, or that someone else has fetched, stays held.
void cs_leavepage(cs_handle* db, const cs_page& page);

// Says that a page from `cs_lockpage` has been changed: anywhere, or only in `changed`, which is a
// piece of its bytes and is all that will be written. Pages are written in the order of their last
// marks, new ones first.
void cs_markdirty(cs_handle* db, const cs_page& page);
void cs_markdirty(cs_handle* db, const cs_page& page, byte_view changed);

// An empty data page, from the free ring or else from the end of the last area. It is held as by
// `cs_lockpage` and marked as changed throughout.
cs_page* cs_newpage(cs_handle* db, dbkey back_link);

// The same as an index leaf with no entries.
cs_page* cs_newindexpage(cs_handle* db);

}  // namespace qrx
