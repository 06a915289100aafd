// Where the units of work of an open database begin and end, for its undo journal
// (platform/dos/journal.h). A unit is one update in direct mode and one transaction in
// transaction mode; with a page cache it runs from one flush of the cache to the next, since the
// cache writes pages of several updates in any order.
#pragma once

#include "engine/cs_handle.h"

namespace qrx {

// Opens the journal of an opened or created database, for all its areas.
bool cs_openjournal(cs_handle* db);

// Whether a failed update or transaction is taken back from the journal: there is one, and no
// page cache.
bool journal_covers_updates(const cs_handle* db);

// Whether the files have changed since the unit began.
bool unit_is_open(const cs_handle* db);

// Before an update: notes what the handle knows that a unit taken back must restore.
void note_unit_start(cs_handle* db);

// The changes of the unit stay. Does nothing with a page cache, whose flush ends the unit. When
// it fails, the unit is still open, for the caller to take back.
bool cs_endunit(cs_handle* db);

// Ends the unit of a cache flush: kept when all was written, else taken back, with the cache.
bool end_flush_unit(cs_handle* db, bool all_written);

// Puts the files back as they were when the unit began, and what the handle knows of them: the
// areas, the fill page and the link hints. The loaded types are the caller's.
bool cs_undounit(cs_handle* db);

}  // namespace qrx
