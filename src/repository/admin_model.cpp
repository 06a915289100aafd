/*
 * Expands the list in admin_model.def into one constant table that pairs type names with members
 * of `admin_schema`. Defining a new database and opening an existing one both pass this table, so
 * a type added to the list reaches both.
 */
#include "repository/admin_model.h"

#include "repository/admin_content.h"
#include "repository/creation.h"
#include "repository/model_table.h"

namespace qrx {
namespace {

constexpr model_row rows[] = {
#define ENTITY(name, link_slots, index) \
  entity_row(#name, admin_schema.name, link_slots, name_index::index),
#define RELATION(name, inverse) \
  relation_row(#name, admin_schema.name, #inverse, admin_schema.inverse),
#include "repository/admin_model.def"
#undef ENTITY
#undef RELATION
};

constexpr model_table table{rows};

}  // namespace

// The `&&` chain fixes the order: a refusal comes before anything is defined, and the first
// records wait for their types.
bool define_admin_model(cs_handle* db, std::string_view admin_name, std::string_view component_name,
                        const administrator_account& administrator) {
  return check_creation(admin_name, component_name, administrator) == creation_obstacle::none &&
         define_model(db, table) &&
         store_admin_content(db, component_database_path(component_name), administrator);
}

bool open_admin_model(cs_handle* db) { return db != nullptr && open_model(db, table); }

}  // namespace qrx
