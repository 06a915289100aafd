// The optional write-back page cache. Without one, these go straight to the files. "The stored
// page" is the cache's buffer if it has one, and otherwise the page in the file.
#pragma once

#include "engine/cs_handle.h"

namespace qrx {

// The stored page that `scratch.base` names: a buffer of the cache, valid until the cache is next
// used, or else `scratch` itself, filled in. Null after a failure.
const cs_page* cs_cacheread(cs_handle* db, cs_page& scratch);

// Copies the stored page that `page.base` names into `page`: all of it, or at least the range.
bool copy_stored_page(cs_handle* db, cs_page& page);
bool copy_stored_bytes(cs_handle* db, cs_page& page, byte_range range);

// Stores a page that differs from the stored one only within the range.
bool cs_cachewrite(cs_handle* db, const cs_page& page, byte_range range);

// Enters a page that has just been appended to its file.
bool cs_cacheput(cs_handle* db, const cs_page& page);

// Writes every modified buffer, and ends the unit of work. A buffer that cannot be written, here
// or when it is evicted, takes the unit back (cs_pending.h).
bool cs_flushcache(cs_handle* db);

// Forgets all buffers, modified or not.
void empty_cache(cs_handle* db);

// Forgets the buffers that hold a page as it is stored.
void forget_unmodified_pages(cs_handle* db);

// Whether a buffer holds a change that the files do not have yet.
bool cache_holds_changes(const cs_handle* db);

}  // namespace qrx
