// DB2 tables, columns and views, which COBOL statements reach too.
#pragma once

#include "programs/unload/unload_context.h"

namespace qrx {

// The link leads from a construct to the table or column. One that another record defines stays,
// and so does one that a statement of another file declares or creates. So does a copybook's that
// is in use, and its users are then linked to its twin as well. A DDL file's goes, and its users
// in other files are linked to its twin instead.
void unload_db2_table(unload_context& context, const link_ref& link);
void unload_db2_column(unload_context& context, const link_ref& link);

// The link leads from a construct to the view. A view that another file declares, defines or
// creates stays, without the link. When a DDL file or a copybook goes, its view's users in other
// files are linked to the view's twin instead.
void unload_db2_view(unload_context& context, const link_ref& link);

}  // namespace qrx
