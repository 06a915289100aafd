// How the panels of screens and of IMS databases begin. Each gives the declaring statement's cell;
// null when a link is missing, and the lines above that link then stay.
#pragma once

#include <string_view>

#include "engine/cs_types.h"
#include "query/grouping.h"
#include "repository/component_model.h"
#include "repository/navigation.h"

namespace qrx {

// The object's source file, "contains", the statement that declares it.
inline result_object_cell* add_declaration(cs_handle* db, result_tree& tree, dbkey object) {
  return add_under_file_of(db, tree, object, component_schema.contains->name,
                           declaring_construct(db, object));
}

// The part's source file, "contains", the whole that defines it, the label, the statement that
// declares it.
inline result_object_cell* add_declaration_of_part(cs_handle* db, result_tree& tree, dbkey part,
                                                   std::string_view label) {
  const dbkey whole = first_related(db, part, component_schema.isDefinedBy);
  auto* cell = add_under_file_of(db, tree, part, component_schema.contains->name, whole);
  return cell != nullptr ? add_under(db, *cell, label, declaring_construct(db, part)) : nullptr;
}

}  // namespace qrx
