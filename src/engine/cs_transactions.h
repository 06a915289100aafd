// Transactions. A handle starts in direct mode, where every change is written at once and commit
// and rollback do nothing. Outside it, a page fetched for update is locked and held as a private
// copy until the transaction ends.
#pragma once

#include "engine/cs_types.h"

namespace qrx {

bool cs_begin(cs_handle* db);
bool cs_commit(cs_handle* db);
bool cs_rollback(cs_handle* db);

// After a refused page lock every update fails, until this, a commit or a rollback.
bool cs_clearconflict(cs_handle* db);

enum class hold_test { failed = 0, not_held = 1, held = 2 };

// Whether the record's page is held for update.
hold_test cs_isheld(cs_handle* db, dbkey record);

// Release the pages of one record, or all, that `cs_storekeep` kept.
bool cs_releaserec(cs_handle* db, dbkey record);
bool cs_releaseall(cs_handle* db);

}  // namespace qrx
