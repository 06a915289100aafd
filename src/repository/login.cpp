/*
 * Checks a name and password against the administration database and then gives the session two
 * trees, one of parameters and one of the services its user may run. The user fields must be set
 * before the trees are built, because both builders refuse a session without a user and take the
 * name, path or security level from it. A stored password can also be read through a second,
 * short-lived session, around which the global schemas are saved and restored.
 */
#include "repository/login.h"

#include "repository/admin_operation.h"
#include "repository/admin_queries.h"
#include "repository/component_model.h"
#include "repository/navigation.h"
#include "support/kr_error.h"

namespace qrx {
namespace {

const auto& model = admin_schema;

// A script with any other flag is offered to nobody.
constexpr unsigned offered_script_flags = 1U | 4U;

void add_user_parameters(repository_session& session) {
  for (const std::string& name : list_user_parameter_names(&session, session.user_name)) {
    std::string value;
    // A parameter that cannot be read is left out, and the others are still added.
    if (user_parameter_op(&session, admin_action::select, session.user_name, name, value)) {
      kr_tstore_text(session.parameters.get(), name, value);
    }
  }
}

void add_global_parameters(repository_session& session) {
  cs_handle* db = session.admin.get();
  for (const dbkey parameter : list_records_of_type(db, "GlobalParameter")) {
    const std::optional<std::string> name = read_record_key(db, parameter);
    const std::optional<std::string> value = read_admin_value(db, parameter);
    // A record whose name or value cannot be read is passed over without failing the login.
    if (name && value) kr_tstore_text(session.parameters.get(), *name, *value);
  }
}

dbkey_list scripts_of_level(cs_handle* db, std::string_view level) {
  const dbkey_list states = list_records_of_type(db, "State");
  // The superuser gets every script without a look at the links, but only when at least one state
  // exists. Without states the loop below finds nothing either, so then nobody is offered a
  // script.
  if (level == superuser_level && !states.empty()) return list_records_of_type(db, "Script");

  const dbkey level_record = find_admin_record(db, model.SecurityLevel, level);
  dbkey_list scripts;
  for (const dbkey state : states) {
    // One enabled state is enough: the result gathers the scripts of all states that are enabled
    // for the level.
    if (is_linked(db, state, model.isEnabledFor, level_record)) {
      scripts.append(related(db, state, model.canExecute));
    }
  }
  return scripts;
}

void add_service(repository_session& session, dbkey script) {
  cs_handle* db = session.admin.get();
  const std::optional<std::string> name = read_record_key(db, script);
  const std::optional<script_entry> stored = read_script(db, script);
  // The allowed bits add up to 5, so flags 0, 1, 4 and 5 pass. Flags 6 leave bit 2 over, and the
  // script is dropped.
  if (!name || !stored || (stored->flags & ~offered_script_flags) != 0) return;

  script_entry service{.service_file = stored->service_file,
                       .kind = stored->kind,
                       .reserved = has_related(db, script, model.reservedBy),
                       .order = plain_service_order};
  // A script that is not reserved keeps rank 10. Among the reserved ones the initial load moves to
  // rank 1 and the others to rank 99.
  if (service.reserved) {
    service.order = *name == initial_load_script ? first_service_order : last_service_order;
  }
  kr_tstore_value(session.services.get(), *name, service);
}

std::optional<std::string> read_password(std::string_view user, std::string_view repository_name) {
  const owned_session session = open_repository(repository_name);
  if (!session) {
    print_console("Fail to open repository (%s)\n", {repository_name});
    return std::nullopt;
  }
  cs_handle* db = session->admin.get();
  const std::optional<user_info> found = read_user(db, find_admin_record(db, model.User, user));
  // An unknown user gives no answer and no message, unlike a repository that cannot be opened.
  if (!found) return std::nullopt;
  return found->password;
}

}  // namespace

bool login_user(repository_session* session, std::string_view name, std::string_view password) {
  user_info user;
  if (!user_op(session, admin_action::select, name, user)) return false;
  // Only the given password is converted, so a stored one has to be in upper case already to
  // match.
  if (upper_case(password) != user.password) return false;

  // The upper-case form is kept because it serves as the key of the user's record and later for
  // finding the user's parameters.
  session->user_name = upper_case(name);
  session->user = std::move(user);
  session->user_record = find_admin_record(session->admin.get(), model.User, session->user_name);
  return build_parameter_tree(session) && build_service_tree(session);
}

bool build_parameter_tree(repository_session* session) {
  if (session == nullptr || !session->user) return false;
  const std::string development_path = session->user->development_path;
  // A new tree replaces the old one, so a rebuild does not carry over values from before.
  session->parameters = kr_tinit();
  // Stored ahead of all others: as the first value of a name wins, neither a user's parameter nor
  // a global one can replace DEVPATH or USERID.
  kr_tstore_text(session->parameters.get(), development_path_parameter, development_path);
  kr_tstore_text(session->parameters.get(), user_name_parameter, session->user_name);
  add_user_parameters(*session);
  add_global_parameters(*session);
  return true;
}

bool build_service_tree(repository_session* session) {
  if (session == nullptr || !session->user) return false;
  const dbkey_list scripts = scripts_of_level(session->admin.get(), session->user->security_level);
  session->services = kr_tinit();
  for (const dbkey script : scripts) add_service(*session, script);
  return true;
}

std::optional<std::string> get_parameter(const repository_session* session, std::string_view name) {
  const KR_TNODE* node = session != nullptr ? kr_tfind(session->parameters.get(), name) : nullptr;
  if (node == nullptr) return std::nullopt;
  // Copied out of the node, so the answer outlives a rebuild of the tree.
  return std::string(node_text(*node));
}

std::optional<std::string> get_user_password(std::string_view user,
                                             std::string_view repository_name) {
  // Opening a second repository can refill the global handles with types of its own databases,
  // which would break the caller's open session. Both schemas are put back once `read_password`
  // has returned and its session has ended, and also when it found nothing, since a failed opening
  // may already have changed them.
  const admin_model admin_before = admin_schema;
  const component_model components_before = component_schema;
  std::optional<std::string> password = read_password(user, repository_name);
  admin_schema = admin_before;
  component_schema = components_before;
  return password;
}

}  // namespace qrx
