// The bracket around every operation that changes a database.
#pragma once

#include "engine/cs_handle.h"

namespace qrx {

// Fails with `locked` while refused page locks are pending. Updates don't nest. Without the writer
// lock it first forgets what the handle remembers of the records (`forget_what_others_may_change`).
bool begin_update(cs_handle* db);

// Keeps the update's changes or drops them, and tells whether it succeeded in the end. They are
// written at once, unless they belong to a caller's transaction. Under a page cache, an update in
// which a write failed has lost the unit of work, and fails whatever it did.
bool end_update(cs_handle* db, bool succeeded);

// Runs `change`, which gives false or dbkey 0 when it fails, as one update.
template <class Change>
auto run_update(cs_handle* db, Change change) {
  using result_type = decltype(change());
  if (!begin_update(db)) return result_type{};
  const result_type result = change();
  return end_update(db, result != result_type{}) ? result : result_type{};
}

// Bounds the memory of an update that may change any number of pages: in direct mode, once many are
// held, they are written for good. No fetched page is valid afterwards.
bool write_if_many_held(cs_handle* db);

// A loaded descriptor, to be changed. Dropping the update puts it back as it was.
cs_typedesc& type_for_update(cs_handle* db, const cs_typedesc* type);

}  // namespace qrx
