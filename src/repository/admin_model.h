// The types of the administration database, which says who may work on a repository and how.
#pragma once

#include <string_view>

#include "engine/cs_types.h"

namespace qrx {

struct administrator_account;

// A handle for each entity type and for each direction of each relation, under the type's own name.
struct admin_model {
#define ENTITY(name, link_slots, index) entity_type_handle name = nullptr;
// NOLINTNEXTLINE(bugprone-macro-parentheses): the arguments are the names of members.
#define RELATION(name, inverse) relation_type_handle name = nullptr, inverse = nullptr;
#include "repository/admin_model.def"
#undef ENTITY
#undef RELATION
};

// Filled by the two routines below and valid while that database is open.
inline admin_model admin_schema;

// The system records.
inline constexpr std::string_view system_settings_name = "TDX";
inline constexpr std::string_view first_state_name = "FirstState";
inline constexpr std::string_view fixed_service_name = "FixedService";

// The security level that may run every script, and the script that is offered first.
inline constexpr std::string_view superuser_level = "SUPERUSER";
inline constexpr std::string_view initial_load_script = "InitialLoad";

// The global parameters of every repository. The last two are ';' lists of directories.
inline constexpr std::string_view component_path_parameter = "DBPATH";
inline constexpr std::string_view source_path_parameter = "SOURCEPATH";
inline constexpr std::string_view service_path_parameter = "SERVICEPATH";

// The parameters whose values are paths, as a global or a user parameter.
inline constexpr std::string_view path_parameters[] = {
    component_path_parameter, source_path_parameter, service_path_parameter};

// Defines the types in a new database and stores the records that it starts with. Refuses what
// `check_creation` refuses. What was stored before a failure stays.
bool define_admin_model(cs_handle* db, std::string_view admin_name, std::string_view component_name,
                        const administrator_account& administrator);

// False when the database lacks a type.
bool open_admin_model(cs_handle* db);

}  // namespace qrx
