// DB2 names in the portfolios of the unload tests. A statement that uses a table, view or column
// uses the object that a file declares, else the name's twin, as a load finds them by name.
#pragma once

#include <string_view>

#include "engine/cs_records.h"
#include "portfolio/cobol.h"
#include "portfolio/source.h"
#include "repository/component_model.h"
#include "repository/navigation.h"

namespace qrx::testing {

// The DB2 object of that name that a file declares; 0 if none does.
inline dbkey declared_db2_object(cs_handle* db, entity_type_handle twin_type,
                                 std::string_view name) {
  return first_related(db, cs_find(db, twin_type, name), component_schema.hasInstances);
}

// The declared object, else the name's twin.
inline dbkey db2_object(cs_handle* db, entity_type_handle twin_type, std::string_view name) {
  const dbkey declared = declared_db2_object(db, twin_type, name);
  return declared != 0 ? declared : portfolio::add_record(db, twin_type, name);
}

inline portfolio::use db2_use(cs_handle* db, relation_type_handle relation,
                              entity_type_handle twin_type, std::string_view name) {
  const dbkey object = db2_object(db, twin_type, name);
  const cs_record found = read_record(db, object).value_or(cs_record{});
  return {relation, found.type, found.name};
}

}  // namespace qrx::testing
