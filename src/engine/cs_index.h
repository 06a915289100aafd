// The name index of an entity type, as the record store keeps it up to date.
//
// Both run within the store's update (cs_updates.h), with the status `ok`. When one fails, the
// store drops the whole update, so neither has anything to undo.
#pragma once

#include <string_view>

#include "engine/cs_types.h"

namespace qrx {

// Enters a record under its name. Fails with `index_error` when the name, or the list of the
// records that share it, fits no page.
bool cs_btinsert(cs_handle* db, const cs_typedesc* type, dbkey record, std::string_view key);

// Removes this record alone from those of its name. Fails with `not_found`, having changed nothing,
// when the index does not hold it.
bool cs_btdelete(cs_handle* db, const cs_typedesc* type, dbkey record, std::string_view key);

}  // namespace qrx
