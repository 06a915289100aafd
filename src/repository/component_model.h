// The types of the component database, which holds the inventory.
#pragma once

#include <string_view>

#include "engine/cs_types.h"

namespace qrx {

// A handle for each entity type and for each direction of each relation, under the type's own name.
struct component_model {
#define ENTITY(name, link_slots, index) entity_type_handle name = nullptr;
// NOLINTNEXTLINE(bugprone-macro-parentheses): the arguments are the names of members.
#define RELATION(name, inverse) relation_type_handle name = nullptr, inverse = nullptr;
#define SPELLED_RELATION(handle, name, inverse_handle, inverse) RELATION(handle, inverse_handle)
#include "repository/component_model.def"
#undef ENTITY
#undef RELATION
#undef SPELLED_RELATION
};

// Filled by the two routines below and valid while that database is open. Only `Text`, `replace`
// and `replaceBy` may be null then.
inline component_model component_schema;

// The `SystemInfo` records of every component database, which classify others through `are`.
inline constexpr std::string_view unknown_class = "UNKNOWN";
inline constexpr std::string_view unreferenced_class = "UNREFERENCED";
inline constexpr std::string_view missing_component_class = "MISSINGCOMPONENT";

// Defines the types in a new database and stores the records that it starts with.
bool define_component_model(cs_handle* db);

// False when the database lacks a required type.
bool open_component_model(cs_handle* db);

// Stores the three `SystemInfo` records and runs the preload.
bool store_system_info(cs_handle* db);

}  // namespace qrx
