// Logging a user in, and the parameters and services that the session then has.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "repository/session.h"

namespace qrx {

inline constexpr std::string_view development_path_parameter = "DEVPATH";
inline constexpr std::string_view user_name_parameter = "USERID";

// The ranks of the services in a menu.
inline constexpr std::int16_t first_service_order = 1;
inline constexpr std::int16_t plain_service_order = 10;
inline constexpr std::int16_t last_service_order = 99;

// Fills the session's user fields and its two trees. Case is ignored in the name and in the
// password. A failed login leaves the session as it was.
bool login_user(repository_session* session, std::string_view name, std::string_view password);

// DEVPATH and USERID, then the user's parameters, then the global ones; the first value of a name
// wins. False before a login.
bool build_parameter_tree(repository_session* session);

// The scripts that the user's level may run in some state. False before a login.
bool build_service_tree(repository_session* session);

// A parameter by its exact name. There are none before a login: `global_parameter_op` reads a
// global one without.
std::optional<std::string> get_parameter(const repository_session* session, std::string_view name);

// The stored password of the user of exactly that name. It is read in a session of its own, which
// leaves a session that the caller has open intact.
std::optional<std::string> get_user_password(std::string_view user,
                                             std::string_view repository_name);

}  // namespace qrx
