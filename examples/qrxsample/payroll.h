#pragma once

#include "engine/cs_types.h"
#include "portfolio/cobol.h"

namespace qrx::portfolio {

// Stores a small payroll application that has seen some years of maintenance: parts of it are
// missing, unresolved or no longer used.
void store_payroll(cs_handle* db);

// The copybook of the employee record, as the payroll stores it.
copybook employee_copybook();

}  // namespace qrx::portfolio
