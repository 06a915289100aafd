/*
 * Answers yes-or-no questions about records by comparing their types with those in the component
 * schema; the questions about several records stop at the first match and are false for an empty
 * list.
 */
#include "query/predicates.h"

#include <algorithm>
#include <array>

#include "repository/component_model.h"
#include "repository/navigation.h"

namespace qrx {
namespace {

const auto& model = component_schema;

}  // namespace

bool is_data_field(cs_handle* db, dbkey record) { return is_of_type(db, record, model.DataField); }

bool is_unresolved_object(cs_handle* db, dbkey record) {
  return is_of_type(db, record, model.UnresolvedObject);
}

bool has_unresolved_object(cs_handle* db, std::span<const dbkey> records) {
  return std::ranges::any_of(records,
                             [&](dbkey record) { return is_unresolved_object(db, record); });
}

bool contains_db2_object(cs_handle* db, dbkey record) {
  // Unqualified tables and views count as well as qualified ones. Only direct contents are
  // examined, so an object nested deeper does not make this true.
  const std::array db2_types{model.DB2Table, model.UnqualifiedDB2Table, model.DB2View,
                             model.UnqualifiedDB2View, model.DB2Index};
  return std::ranges::any_of(related(db, record, model.contains), [&](dbkey content) {
    return std::ranges::find(db2_types, type_of(db, content)) != db2_types.end();
  });
}

}  // namespace qrx
