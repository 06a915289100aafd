// The entity and relation types that a database holds.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/cs_types.h"

namespace qrx {

enum class name_index { none, kept };

// Each gives the new type, or whatever type has that name already.
entity_type_handle cs_define(cs_handle* db, std::string_view name, std::int16_t link_slots,
                             name_index index);
relation_type_handle cs_definerel(cs_handle* db, std::string_view name, std::string_view inverse);

// Loads a type by name. An inverse is found only once its relation has been loaded.
const cs_typedesc* cs_gettype(cs_handle* db, std::string_view name);

// Among the loaded types: the one of that id or relation code, the one of that name, and all of
// them in name order.
const cs_typedesc* cs_typeof(const cs_handle* db, int id);
const cs_typedesc* find_type_descriptor(const cs_handle* db, std::string_view name);
std::vector<const cs_typedesc*> cs_loadedtypes(const cs_handle* db);

// Reads every definition that the catalog lists, without loading its type, and notes the id or
// code of each. Fails with `inconsistent` when two have the same one, or an entry of the catalog
// leads to no definition. A database is opened only once this has passed.
bool check_definitions(cs_handle* db);

// Whether some relation type of the database has each of the codes, in either direction, as the
// catalog lists them now, in the files and past the page cache: another program may have defined
// one since the handle last looked.
// Fails with `inconsistent` when one has none.
bool are_relation_codes(cs_handle* db, std::span<const int> codes);

// Loads every type in the catalog and gives the definition records. `types` receives the
// descriptors, each relation followed by its inverse.
dbkey_list cs_loadtypes(cs_handle* db, std::vector<const cs_typedesc*>& types);

}  // namespace qrx
