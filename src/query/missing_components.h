// The components that are referred to and not loaded, and who needs them.
#pragma once

#include <string_view>

#include "engine/cs_types.h"
#include "query/panel_context.h"
#include "query/query_outcome.h"

namespace qrx {

inline constexpr std::string_view missing_component_label = "Missing Component";

// Each missing component, and under it its users by relation. A step that executes one is shown by
// its job or procedure. A database that lacks the record which lists them is `unreadable`.
query_outcome query_missing_components(cs_handle* db, outline_view view);

// The same for one component, with the class label above and the context's key. The caller sets the
// lines' states.
query_outcome query_missing_component_users(const panel_context& context, dbkey component);

}  // namespace qrx
