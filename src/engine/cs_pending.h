// What becomes of the pending changes: they are written, or they are dropped.
#pragma once

#include "engine/cs_handle.h"

namespace qrx {

enum class after_failed_write {
  undo,      // put back what was written already, and leave the changes pending
  carry_on,  // write all that can be written
};

// Writes the held pages, then the hash entries and the ring anchor that lead to them. Afterwards
// nothing is pending, and only the kept pages are held.
bool cs_flushheld(cs_handle* db, after_failed_write policy);

// Drop all pending changes, or only those of the running update. Where the journal takes back the
// unit, the files are cut back; else pages that were appended for them go to the free ring.
void drop_pending_changes(cs_handle* db);
void drop_update(cs_handle* db);

// With a page cache a unit runs from one flush to the next. Once a write in it has failed, this
// takes it back whole: the files go back to the last flush, and nothing that the cache held
// reaches them afterwards. The handle then knows the files as they are: its areas, fill page,
// loaded types, link hints and chain landings. Changes that are still pending are dropped,
// unwritten, when their update or transaction ends.
void take_back_cached_unit(cs_handle* db);

// The same when the operation under way has failed to write (`write_failed`). Tells whether it
// took the unit back.
bool take_back_if_write_failed(cs_handle* db);

// A change made outside an update has failed: its unit is taken back, which with a page cache
// happens only when a write failed.
void take_back_failed_change(cs_handle* db);

}  // namespace qrx
