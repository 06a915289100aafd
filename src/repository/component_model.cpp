/*
 * Expands the type list in component_model.def into one table of rows and hands it to the generic
 * model code, which defines the types in a new database or looks them up in an existing one. Each
 * row carries the address of a handle in `component_schema`, so either way fills that shared
 * global. Records can be stored only after that, because the stores go through those handles.
 */
#include "repository/component_model.h"

#include "engine/cs_records.h"
#include "repository/component_data.h"
#include "repository/model_table.h"
#include "repository/preload.h"

namespace qrx {
namespace {

constexpr model_row rows[] = {
#define ENTITY(name, link_slots, index) \
  entity_row(#name, component_schema.name, link_slots, name_index::index),
#define SPELLED_RELATION(handle, name, inverse_handle, inverse) \
  relation_row(name, component_schema.handle, inverse, component_schema.inverse_handle),
#define RELATION(name, inverse) SPELLED_RELATION(name, #name, inverse, #inverse)
#include "repository/component_model.def"
#undef ENTITY
#undef RELATION
#undef SPELLED_RELATION
};

// Matched against the type names, and consulted only on opening: a new database must get these
// three as well.
constexpr std::string_view optional_names[] = {"Text", "replace", "replaceBy"};

constexpr model_table table{rows, optional_names};

// The counters from which file codes and program codes are given.
bool store_counters(cs_handle* db) {
  const counter_data zero = encode_counter(0);
  return cs_store(db, component_schema.LastCode, "SourceFile", zero) != 0 &&
         cs_store(db, component_schema.LastCode, "Program", zero) != 0;
}

}  // namespace

bool define_component_model(cs_handle* db) {
  return define_model(db, table) && store_counters(db) && store_system_info(db);
}

// A null database is refused before the table is walked, so the handles keep the values they had.
bool open_component_model(cs_handle* db) { return db != nullptr && open_model(db, table); }

bool store_system_info(cs_handle* db) {
  if (db == nullptr) return false;
  bool stored = true;
  for (const std::string_view name : {unknown_class, unreferenced_class, missing_component_class}) {
    // The loop goes on after a failed store, so the remaining records are still tried.
    if (cs_store(db, component_schema.SystemInfo, name) == 0) stored = false;
  }
  preload_component_database(db);  // an installation need not have a preload file
  return stored;
}

}  // namespace qrx
