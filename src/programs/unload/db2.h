// DB2 tables, columns and views, which COBOL statements reach too.
#pragma once

#include "programs/unload/unload_context.h"

namespace qrx {

// The link leads from a construct to the table or column. One that another record defines stays,
// and so does one that another statement declares, or a statement of another file creates. A
// copybook's column that is in use stays too, and its users are then linked to its twin as well.
// Any other goes, and its users in the files that stay are linked to its twin instead.
void unload_db2_table(unload_context& context, const link_ref& link);
void unload_db2_column(unload_context& context, const link_ref& link);

// The link leads from a construct to the view. A view that another file declares, defines or
// creates stays, without the link. Any other goes, and its users in the files that stay are linked
// to the view's twin instead.
void unload_db2_view(unload_context& context, const link_ref& link);

}  // namespace qrx
