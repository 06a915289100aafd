// Questions about the administration database. Names are taken as they are given, and `admin_error`
// is left alone, unless a comment says otherwise.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "repository/admin_error.h"
#include "repository/record_access.h"
#include "repository/session.h"

namespace qrx {

// The key of the record that a system record reserves: for FirstState, the state of new files.
std::optional<std::string> get_reserved_name(const repository_session* session,
                                             std::string_view system_record_name);

enum class reservation { failed = 0, reserved = 1, not_reserved = 2 };

// A failure sets `admin_error`.
reservation is_reserved_record(const repository_session* session, dbkey record);

// At most `size` - 1 characters of it.
std::optional<std::string> get_loader_description(const repository_session* session,
                                                  std::string_view loader,
                                                  std::size_t size = any_size);
std::optional<std::string> find_loader_by_description(const repository_session* session,
                                                      std::string_view description);

// Sets `admin_error` when the list is empty.
std::vector<std::string> list_user_parameter_names(const repository_session* session,
                                                   std::string_view user);

struct user_file {
  std::string name;
  std::string type;
  std::string state;

  bool operator==(const user_file&) const = default;
};

using user_file_list = std::vector<user_file>;

// The files in all the user's views; nothing for an unknown user. The name is taken in upper case.
std::optional<user_file_list> list_user_files(const repository_session* session,
                                              std::string_view user);

using script_name_list = std::vector<std::string>;

// Both are in name order. The name of a script that cannot be read is empty.
dbkey_list list_unreserved_scripts(const repository_session* session);
script_name_list list_script_names(const repository_session* session);

// A state hides a panel of its name. The second asks for the level of the logged-in user.
bool is_enabled_for_level(const repository_session* session, std::string_view state_or_panel,
                          std::string_view level);
bool is_enabled_for_user(const repository_session* session, std::string_view state_or_panel);

bool can_execute_script(const repository_session* session, std::string_view script,
                        std::string_view state);

// The mode and the kind are 0 when they cannot be read.
char get_system_mode(const repository_session* session);
std::optional<std::string> get_system_text(const repository_session* session);
char get_script_kind(const repository_session* session, std::string_view script);

}  // namespace qrx
