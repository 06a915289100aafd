/*
 * Answers questions by turning names into record keys and following relations from them. Lookups
 * that find nothing give 0, which is mostly handed straight to the next call, so a missing
 * session, name or link surfaces as the empty result of the last step. `is_reserved_record` and
 * `list_user_parameter_names` report reasons through `refuse`; the other queries do not.
 */
#include "repository/admin_queries.h"

#include "repository/admin_operation.h"
#include "repository/navigation.h"

namespace qrx {
namespace {

// A reference, not a copy: the handles are filled when a database is opened, and a copy made at
// startup would keep them null.
const auto& model = admin_schema;

std::optional<system_settings> settings_of(const repository_session* session) {
  cs_handle* db = admin_database(session);
  return read_system_settings(db, find_admin_record(db, model.TRAMONTEX, system_settings_name));
}

void append_files_of_view(cs_handle* db, dbkey view, user_file_list& files) {
  // The state belongs to the view, so it is read once and given to all its files. It is empty when
  // the view has no readable state.
  const std::string state =
      read_record_key(db, first_related(db, view, model.hasActive)).value_or("");
  for (const dbkey file : related(db, view, model.isCollectionFor)) {
    const std::optional<std::string> name = read_record_key(db, file);
    const std::optional<std::string> type = read_registered_type(db, file);
    // A file whose name or type cannot be read is left out, so the list can be shorter than the
    // view.
    if (name && type) files.push_back({*name, *type, state});
  }
}

}  // namespace

std::optional<std::string> get_reserved_name(const repository_session* session,
                                             std::string_view system_record_name) {
  cs_handle* db = admin_database(session);
  const dbkey system = find_admin_record(db, model.TRAMONTEX, system_record_name);
  return read_record_key(db, first_related(db, system, model.isReservedFor));
}

reservation is_reserved_record(const repository_session* session, dbkey record) {
  cs_handle* db = admin_database(session);
  if (db == nullptr || record == 0) {
    refuse(admin_reason::missing_argument);
    return reservation::failed;
  }
  // An empty list and a failed one must stay apart: taking a failure for "not reserved" could let
  // a caller treat a reserved record as free.
  const dbkey_list reservers = related(db, record, model.reservedBy);
  if (reservers.failed()) {
    refuse(admin_reason::partners_not_listed);
    return reservation::failed;
  }
  return reservers.empty() ? reservation::not_reserved : reservation::reserved;
}

std::optional<std::string> get_loader_description(const repository_session* session,
                                                  std::string_view loader, std::size_t size) {
  cs_handle* db = admin_database(session);
  const auto description =
      read_loader_description(db, find_admin_record(db, model.ORVALoader, loader));
  if (!description) return std::nullopt;
  // A size of 11 leaves at most 10 characters. The stored field holds 50 at most, so a size of 51
  // or more cuts nothing.
  return cut_to_field(*description, size);
}

std::optional<std::string> find_loader_by_description(const repository_session* session,
                                                      std::string_view description) {
  cs_handle* db = admin_database(session);
  for (const dbkey loader : list_records_of_type(db, "ORVALoader")) {
    // An unreadable description is an empty optional and equals no text, so that loader is passed
    // over. The first match wins. The comparison is with the stored text, which was cut to 50
    // characters, so a longer argument finds nothing.
    if (read_loader_description(db, loader) == description) return read_record_key(db, loader);
  }
  return std::nullopt;
}

std::vector<std::string> list_user_parameter_names(const repository_session* session,
                                                   std::string_view user) {
  cs_handle* db = admin_database(session);
  if (db == nullptr || user.empty()) {
    refuse(admin_reason::missing_argument);
    return {};
  }
  // With an empty parameter name the key is just the prefix: for user `BOB` it is `BOB.`, of
  // length 4, and `BOB.DBPATH` then gives `DBPATH`.
  const std::size_t prefix_length = user_parameter_key(user, "").size();
  std::vector<std::string> names;
  for (const dbkey parameter :
       related(db, find_admin_record(db, model.User, user), model.hasParm)) {
    const std::optional<std::string> key = read_record_key(db, parameter);
    // The length test drops a key that has no name after the prefix and keeps `substr` within
    // range. The prefix text itself is not compared; the link from the user vouches for it.
    if (key && key->size() > prefix_length) names.push_back(key->substr(prefix_length));
  }
  // An unknown user, one without parameters and one whose parameters are all unreadable end here
  // with the same reason.
  if (names.empty()) refuse(admin_reason::user_parameter_not_found);
  return names;
}

std::optional<user_file_list> list_user_files(const repository_session* session,
                                              std::string_view user) {
  cs_handle* db = admin_database(session);
  const dbkey_list views =
      related(db, find_admin_record(db, model.User, upper_case(user)), model.hasArea);
  // A failed listing gives nothing, whereas a user who simply has no views gets an empty list. A
  // file that is in two views appears twice, each time with that view's state.
  if (views.failed()) return std::nullopt;
  user_file_list files;
  for (const dbkey view : views) append_files_of_view(db, view, files);
  return files;
}

dbkey_list list_unreserved_scripts(const repository_session* session) {
  cs_handle* db = admin_database(session);
  dbkey_list scripts = list_records_of_type(db, "Script");
  // Tests the same relation as `is_reserved_record`, but here a script is dropped when a reserver
  // is found, and no failure is reported.
  scripts.keep_if([&](dbkey script) { return !has_related(db, script, model.reservedBy); });
  return scripts;
}

script_name_list list_script_names(const repository_session* session) {
  cs_handle* db = admin_database(session);
  script_name_list names;
  for (const dbkey script : list_records_of_type(db, "Script")) {
    // An unreadable script still takes a place, so positions match those of
    // `list_records_of_type`.
    names.push_back(read_record_key(db, script).value_or(""));
  }
  return names;
}

bool is_enabled_for_level(const repository_session* session, std::string_view state_or_panel,
                          std::string_view level) {
  cs_handle* db = admin_database(session);
  // The choice between state and panel is made by existence alone. When a state has the name but
  // lacks the link, the panel is not tried.
  const dbkey subject = find_state_or_panel(db, state_or_panel);
  const dbkey level_record = find_admin_record(db, model.SecurityLevel, level);
  return is_linked(db, subject, model.isEnabledFor, level_record);
}

// The level is the one held in the session, not one read again from the user's link in the
// database. Without a session or a logged-in user the answer is false.
bool is_enabled_for_user(const repository_session* session, std::string_view state_or_panel) {
  return session != nullptr && session->user &&
         is_enabled_for_level(session, state_or_panel, session->user->security_level);
}

bool can_execute_script(const repository_session* session, std::string_view script,
                        std::string_view state) {
  cs_handle* db = admin_database(session);
  const dbkey script_key = find_admin_record(db, model.Script, script);
  const dbkey state_key = find_admin_record(db, model.State, state);
  // The relation runs from state to script, so the state comes first here, opposite to the order
  // of the parameters.
  return is_linked(db, state_key, model.canExecute, script_key);
}

char get_system_mode(const repository_session* session) {
  // Default settings stand in for unreadable ones, and their mode is 0.
  return settings_of(session).value_or(system_settings{}).mode;
}

// Unlike the mode, the text has no spare value for failure: an empty string may be a stored text,
// so the optional tells the two apart.
std::optional<std::string> get_system_text(const repository_session* session) {
  const std::optional<system_settings> settings = settings_of(session);
  if (!settings) return std::nullopt;
  return settings->text;
}

char get_script_kind(const repository_session* session, std::string_view script) {
  cs_handle* db = admin_database(session);
  return read_script(db, find_admin_record(db, model.Script, script)).value_or(script_entry{}).kind;
}

}  // namespace qrx
