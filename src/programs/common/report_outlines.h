// The two reports that print the outline of a query.
#pragma once

#include "platform/task/start.h"

namespace qrx {

// The names that no loader could resolve, with the statements that use them.
int unresolved_report_main(const task::start_values& start);

// The components that are referred to and not loaded, with the objects that use them.
int missing_report_main(const task::start_values& start);

}  // namespace qrx
