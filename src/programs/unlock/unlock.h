// qrxunlck clears the in-use mark that a loader left behind, after it has taken back a change that
// a writer left unfinished. It does not open the database through the engine, so it also works on a
// database that cannot be opened.
#pragma once

#include "platform/dos/file.h"
#include "platform/task/start.h"

namespace qrx {

enum class lock_state { free, in_use };

enum class lock_change {
  changed = 0,
  unchanged = 1,  // the mark was in that state already
  failed = 2,     // the file is not the first area of a database, or cannot be read
  unwritten = 3,  // the mark could not be written
};

lock_change set_lock_byte(dos::file& area, lock_state wanted);

// qrxunlck [path\]name. Returns 0 when the database is not locked afterwards, else 1.
int unlock_main(const task::start_values& start);

}  // namespace qrx
