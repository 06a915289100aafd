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

}  // namespace qrx
