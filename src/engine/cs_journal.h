// Where the units of work of an open database begin and end, for its undo journal
// (platform/dos/journal.h). A unit is one update in direct mode and one transaction in
// transaction mode, unless the caller holds one open over several (`cs_openunit`); with a page
// cache it runs from one flush of the cache to the next, since the cache writes pages of several
// updates in any order.
#pragma once

#include "engine/cs_handle.h"

namespace qrx {

// Opens the journal of an opened or created database, for all its areas.
bool cs_openjournal(cs_handle* db);

// Whether a failed update or transaction is taken back from the journal on its own: there is one,
// and no page cache, under which a unit is longer than an update.
bool journal_covers_updates(const cs_handle* db);

// Whether the files have changed since the unit began.
bool unit_is_open(const cs_handle* db);

// No unit has changed the files yet: what the handle knows now is what a unit that is taken back
// restores. At open, and whenever a unit has ended or been taken back.
void note_unit_boundary(cs_handle* db);

// Before a change: the same, unless a unit is open already. With a page cache it does nothing,
// since the unit began at the last flush.
void note_unit_start(cs_handle* db);

// The changes of the unit stay. Does nothing with a page cache, whose flush ends the unit, nor
// while the caller holds the unit open. When it fails, the unit is still open, for the caller to
// take back.
bool cs_endunit(cs_handle* db);

// How a unit that the caller holds open ends.
enum class unit_ending { keep, take_back };

// Holds the unit of work open over the updates that follow, until the matching `cs_closeunit`:
// for a step of a program that must happen whole or not at all, such as the unload of one file.
// Meanwhile no update ends the unit, and one that fails takes back all of it; every change after
// that fails (`write_failed`) until the outermost close. Calls nest. Under a page cache the unit
// runs from flush to flush as before, and the calls only count: a take-back then takes back all
// since the last flush.
bool cs_openunit(cs_handle* db);

// Closes what `cs_openunit` opened. At the outermost close the unit ends: its changes stay, or
// all of them are taken back. With `keep`, fails when the unit was taken back since it was opened
// or when its end cannot be written, and then the files are as they were before it. With
// `take_back`, fails when the files cannot be put back (the unit then stays for recovery).
bool cs_closeunit(cs_handle* db, unit_ending ending);

// Ends the unit of a cache flush, once every buffer is written. When the journal cannot say so,
// the unit is taken back.
bool end_flush_unit(cs_handle* db);

// Under a page cache and without the writer lock: from the first change that the cache holds to
// the flush that ends its unit, no other program may write, since the cache would then write its
// copies of the pages over what that program made of them. So the handle holds the journal's lock
// meanwhile, as a writer does. Fails as a write does (`write_failure`): with `locked`, after the
// journal's wait, while another program's writer lock keeps it out.
bool hold_for_cached_change(cs_handle* db);

// Before an update of a handle without the writer lock reads what it is to change: waits for the
// journal's lock, as its first write would, so that no other program writes in between, and then
// forgets what the handle remembers of pages that another program may have changed. Within a unit
// of work that holds the lock already, what the handle knows stands. Fails as a write does
// (`write_failure`).
bool hold_for_update(cs_handle* db);

// After the update: lets the lock go again, unless a unit of work or the changes that the page
// cache holds still need it. In transaction mode the lock that a transaction took goes at its
// commit or rollback: what it changed is then in the files, or under the lock of the changes that
// the page cache holds, before another program reads it.
void release_after_update(cs_handle* db);
void release_after_transaction(cs_handle* db);

// Whether the handle may change the files: not once a unit could not be taken back, nor, under a
// page cache, once one was, until the handle reads the files afresh, nor once a unit that the
// caller holds open was, until it is closed. Fails with `write_failed`.
bool may_change(const cs_handle* db);

// Puts the files back as they were when the unit began, and what the handle knows of them: the
// areas, the fill page, the link hints and the chain landings. The loaded types are the caller's.
// When the files cannot be put back, the unit stays in the journal for recovery, and every later
// change fails (`write_failed`).
bool cs_undounit(cs_handle* db);

// Why the journal could not last be held or a unit begun in it; `none` for a database without one.
dos::journal_trouble cs_journaltrouble(const cs_handle* db);

}  // namespace qrx
