// The operations on users, their parameters and their security levels.
#include "engine/cs_links.h"
#include "repository/admin_operation.h"
#include "repository/admin_records.h"

namespace qrx {
namespace {

using enum admin_reason;

const auto& model = admin_schema;

// Gives 0 for an unknown level; the callers turn that into `level_not_found`.
dbkey level_named_by(cs_handle* db, const user_info& user) {
  return find_admin_record(db, model.SecurityLevel, upper_case(user.security_level));
}

// The path and the level are settled before the record is stored, so a bad value leaves no user
// behind. The record and its link to the level are made in one `add_record` call.
bool add_user(admin_operation& operation, user_info& user) {
  if (!check_path(user.development_path)) return false;
  const dbkey level = level_named_by(operation.db, user);
  if (level == 0) return refuse(level_not_found);
  return add_record(operation, encode_user(user), model.hasAuthorization, level);
}

// Both levels must be known before the data is changed. A user whose old level is missing is
// refused, not given the new one.
bool change_user(admin_operation& operation, user_info& user) {
  if (!check_path(user.development_path)) return false;
  const std::optional<dbkey> old_level = first_partner(operation, model.hasAuthorization);
  // No value means that the partner could not be read; 0 means that there is none, and is refused
  // below with a reason of its own.
  if (!old_level) return false;
  const dbkey level = level_named_by(operation.db, user);
  if (*old_level == 0 || level == 0) return refuse(level_not_found);
  return change_record(operation, encode_user(user)) &&
         move_link(operation.db, model.hasAuthorization, operation.record, *old_level, level);
}

// One relation is tested here, so a user's parameters have to be removed first, while links of
// other relations do not hold the user back.
bool remove_user(admin_operation& operation, user_info& /*user*/) {
  return remove_unless_linked(operation, model.hasParm, user_has_parameters);
}

// The level's name is taken from the linked record. It is assigned after `deliver`, so that
// nothing `deliver` puts into `user` can overwrite it. When the level cannot be read, `user` stays
// as it was.
bool select_user(admin_operation& operation, user_info& user) {
  const std::optional<std::string> level = partner_key(operation, model.hasAuthorization);
  if (!level || !deliver(operation, read_user(operation.db, operation.record), user)) return false;
  user.security_level = *level;
  return true;
}

constexpr record_service<user_info> users{
    .kind = {&admin_model::User, user_not_stored, user_not_found},
    .add = add_user,
    .change = change_user,
    .remove = remove_user,
    .select = select_user};

// `user` and `name` are copies in upper case, while `value` refers to the caller's string so that
// a select can fill it.
struct user_parameter {
  std::string user;
  std::string name;
  std::string& value;
};

// The user must exist already, since the new parameter is linked to it in the same `add_record`
// call that stores it.
bool add_user_parameter(admin_operation& operation, user_parameter& parameter) {
  if (!check_parameter_value(parameter.name, parameter.value)) return false;
  const dbkey user = find_admin_record(operation.db, model.User, parameter.user);
  if (user == 0) return refuse(user_not_found);
  return add_record(operation, encode_admin_value(parameter.value), model.isParmFor, user);
}

// The link to the user needs no change, because the user is part of the parameter's key.
bool change_user_parameter(admin_operation& operation, user_parameter& parameter) {
  return check_parameter_value(parameter.name, parameter.value) &&
         change_value(operation, parameter.value);
}

constexpr record_service<user_parameter> user_parameters{
    .kind = {&admin_model::UserParameter, user_parameter_not_stored, user_parameter_not_found},
    .add = add_user_parameter,
    .change = change_user_parameter,
    .remove = on_its_value<remove_value>,
    .select = on_its_value<select_value>};

// A link of whatever relation blocks the removal, unlike in `remove_user`, which tests one
// relation. A list that could not be read is refused, not taken for an empty one.
bool remove_level(admin_operation& operation, std::string& /*description*/) {
  const dbkey_list partners = cs_findall(operation.db, operation.record);
  if (partners.failed()) return refuse(links_not_listed);
  return partners.empty() ? remove_record(operation) : refuse(level_in_use);
}

constexpr record_service<std::string> security_levels{
    .kind = {&admin_model::SecurityLevel, level_not_stored, level_not_found},
    .add = add_value,
    .change = change_value,
    .remove = remove_level,
    .select = select_value};

}  // namespace

bool user_op(repository_session* session, admin_action action, std::string_view name,
             user_info& user) {
  return operate(session, users, action, upper_case(name), user);
}

// The two names are tested one by one, because `operate` receives just the joined key and could
// not tell which half was empty.
bool user_parameter_op(repository_session* session, admin_action action, std::string_view user,
                       std::string_view parameter, std::string& value) {
  if (user.empty() || parameter.empty()) return refuse(missing_argument);
  // The names in `data` need the same upper case as the key, as they are used to find the user and
  // to check the value.
  user_parameter data{upper_case(user), upper_case(parameter), value};
  return operate(session, user_parameters, action, upper_case(user_parameter_key(user, parameter)),
                 data);
}

bool security_level_op(repository_session* session, admin_action action, std::string_view name,
                       std::string& description) {
  return operate(session, security_levels, action, upper_case(name), description);
}

}  // namespace qrx
