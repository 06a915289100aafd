#pragma once

#include "engine/cs_types.h"

namespace qrx::portfolio {

// Stores a small payroll application that has seen some years of maintenance: parts of it are
// missing, unresolved or no longer used.
void store_payroll(cs_handle* db);

}  // namespace qrx::portfolio
