// Adding, changing, deleting and reading the records of the administration database.
//
// An operation that fails gives false and leaves the reason in `admin_error`. It makes all its
// checks before its first write, so one that is refused has changed nothing. Names are taken in
// upper case, except those of panels and scripts. `select` fills the data argument; `add` and
// `change` read it.
//
// A text longer than its field is cut, except a path: a cut one names another directory. So `add`
// and `change` refuse a development path, or a value of a parameter named in `path_parameters`
// (global or the user's), of more than `max_admin_value` characters, with `path_too_long`.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "repository/admin_data.h"
#include "repository/admin_error.h"
#include "repository/session.h"

namespace qrx {

// The lower-case letters mean the same.
enum class admin_action : char { add = 'A', change = 'C', remove = 'D', select = 'S' };

// Offers `change` and `select`.
bool system_record_op(repository_session* session, admin_action action, system_settings& settings);

// The security level must exist. A user who has parameters cannot be removed.
bool user_op(repository_session* session, admin_action action, std::string_view name,
             user_info& user);
bool user_parameter_op(repository_session* session, admin_action action, std::string_view user,
                       std::string_view parameter, std::string& value);

// A level that has any link cannot be removed.
bool security_level_op(repository_session* session, admin_action action, std::string_view name,
                       std::string& description);

// `change` renames the state and the users' views of it. A state that can execute a script cannot
// be removed. There is no `select`.
bool state_op(repository_session* session, admin_action action, std::string_view name,
              std::string_view new_name = {});

// Offers `add` and `remove`.
bool panel_op(repository_session* session, admin_action action, std::string_view name);

// The target state, if any, must exist. A reserved script cannot be removed.
bool script_op(repository_session* session, admin_action action, std::string_view name,
               script_entry& script);

bool global_parameter_op(repository_session* session, admin_action action, std::string_view name,
                         std::string& value);

// `loader` is the `ORVALoader` that runs the type; only `add` and `change` need one.
bool file_type_op(repository_session* session, admin_action action, std::string_view name,
                  std::string& description, dbkey loader = 0);

// Adds a file type that the loader of that name runs, described by its own name.
bool add_file_type(repository_session* session, std::string_view name, std::string_view loader);

// The three link operations take names as they are given. A link that is already as it should be is
// no error.
enum class link_mode { remove = 0, add = 1 };

bool enable_for_level(repository_session* session, link_mode mode, std::string_view state_or_panel,
                      std::string_view level);
bool allow_script_in_state(repository_session* session, link_mode mode, std::string_view script,
                           std::string_view state);

// Makes the state the record that a system record reserves.
bool reserve_state(repository_session* session, std::string_view system_record_name,
                   std::string_view state);

enum class repository_database { administration = 0, components = 1 };

// The size of a type's data. Nothing for system records, views and the component database.
std::optional<std::size_t> admin_data_size(repository_database database, entity_type_handle type);

// Gives a record of a type that has such a size a key that no other has. It keeps its data and its
// links, but not its dbkey. A failure gives no reason.
bool rename_record(cs_handle* db, repository_database database, entity_type_handle type,
                   std::string_view old_key, std::string_view new_key);

}  // namespace qrx
