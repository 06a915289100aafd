// How programs that write to one database keep out of each other's way.
//
// The writer lock is a byte-range lock, and goes with the program that holds it. The in-use mark is
// a byte in the file, and stays when a loader ends in the middle of its work.
#pragma once

#include "engine/cs_types.h"

namespace qrx {

// Waits up to ten seconds for the lock (`locked`), then reads afresh all that the handle had read
// before; a handle that lost a unit of work under its page cache may change the files again from
// here on. While it is held, a signal ends the program only between two engine operations.
bool cs_lockwriter(cs_handle* db);

// Writes what the cache holds and lets the lock go. `cs_close` does the same.
bool cs_unlockwriter(cs_handle* db);

// Sets or clears the mark in one step; fails with `locked` when it is in that state already.
bool cs_setinuse(cs_handle* db, bool in_use);

// False also when the mark cannot be read.
bool cs_isinuse(cs_handle* db);

// For the engine: records why a write to the database has failed, and gives false. A write that
// another handle kept out, by its writer lock, by the changes that its page cache holds or by a
// unit of work that it keeps open, fails with `locked`, after the ten seconds that it waits for its
// unit of work to begin, and takes back nothing of this handle's own; any other fails with
// `write_failed`, as a fault.
bool write_failure(cs_handle* db);

}  // namespace qrx
