/*
 * Walks the rows of a model and sets each handle to the type that the database has under that
 * name. Defining and opening share this walk and differ only in how a type is obtained and in
 * whether optional types may be absent. A row that fails does not end the walk, so afterwards no
 * handle is left over from an earlier database.
 */
#include "repository/model_table.h"

#include <algorithm>

#include "engine/cs_status.h"

namespace qrx {
namespace {

// The inverse handle alone marks a row as a relation, so an entity row must leave it null, as
// `entity_row` does.
type_kind kind_of(const model_row& row) {
  return row.inverse_handle != nullptr ? type_kind::relation : type_kind::entity;
}

const cs_typedesc* define_type(cs_handle* db, const model_row& row) {
  return kind_of(row) == type_kind::relation ? cs_definerel(db, row.name, row.inverse_name)
                                             : cs_define(db, row.name, row.link_slots, row.index);
}

const cs_typedesc* open_type(cs_handle* db, const model_row& row) {
  return cs_gettype(db, row.name);
}

bool is_optional(const model_table& model, const model_row& row) {
  return std::ranges::find(model.optional_names, row.name) != model.optional_names.end();
}

// An older database may lack the optional types, but a new one is given every type.
enum class may_lack { nothing, optional_types };

bool fill_handles(cs_handle* db, const model_table& model,
                  const cs_typedesc* (*get_type)(cs_handle*, const model_row&), may_lack lacking) {
  bool complete = true;
  for (const model_row& row : model.rows) {
    // A definition that cannot be read is damage, not a type that an older database lacks.
    const cs_fault_watch faults;
    const cs_typedesc* type = get_type(db, row);
    // Applies to optional types too: a fault makes the model incomplete whatever the row. The
    // watch is made anew for each row and before the type is fetched.
    if (saw_fault(faults)) complete = false;
    // A type of the other kind under this name counts as not found. For a relation row this also
    // ensures that `inverse` is taken only from a relation.
    const bool found = type != nullptr && type->kind == kind_of(row);
    *row.handle = found ? type : nullptr;
    if (row.inverse_handle != nullptr) *row.inverse_handle = found ? type->inverse : nullptr;
    const bool may_be_lacked = lacking == may_lack::optional_types && is_optional(model, row);
    if (!found && !may_be_lacked) complete = false;
  }
  return complete;
}

}  // namespace

bool define_model(cs_handle* db, const model_table& model) {
  return fill_handles(db, model, define_type, may_lack::nothing);
}

bool open_model(cs_handle* db, const model_table& model) {
  return fill_handles(db, model, open_type, may_lack::optional_types);
}

}  // namespace qrx
