// The operations on what holds for the whole repository: the system record, the global parameters
// and the file types.
#include "repository/admin_operation.h"
#include "repository/admin_records.h"
#include "repository/navigation.h"

namespace qrx {
namespace {

using enum admin_reason;

const auto& model = admin_schema;

// The data is encoded from the whole structure, so a caller who wants to change one field must
// fill in the others as well.
bool change_settings(admin_operation& operation, system_settings& settings) {
  return change_record(operation, encode_system_settings(settings));
}

bool select_settings(admin_operation& operation, system_settings& settings) {
  return deliver(operation, read_system_settings(operation.db, operation.record), settings);
}

// There is one system record, so this service has functions for change and select but none for add
// and remove.
constexpr record_service<system_settings> system_records{
    .kind = {.type = &admin_model::TRAMONTEX, .not_found = system_settings_not_found},
    .change = change_settings,
    .select = select_settings};

// The check needs the name as well as the value, and it comes first so that a refused value is not
// stored.
bool add_parameter(admin_operation& operation, std::string& value) {
  return check_parameter_value(operation.key, value) && add_value(operation, value);
}

bool change_parameter(admin_operation& operation, std::string& value) {
  return check_parameter_value(operation.key, value) && change_value(operation, value);
}

constexpr record_service<std::string> global_parameters{
    .kind = {&admin_model::GlobalParameter, global_parameter_not_stored,
             global_parameter_not_found},
    .add = add_parameter,
    .change = change_parameter,
    .remove = remove_value,
    .select = select_value};

// `value` refers to the caller's string, so a selected description arrives there directly. The
// object must not outlive the call that made it.
struct file_type {
  std::string& value;  // the description
  dbkey loader;
};

// The caller hands in a bare record key, which could belong to a record of another type. Testing
// it before storing keeps a file type from being linked to something that is not a loader.
bool check_loader(cs_handle* db, dbkey loader) {
  return is_of_type(db, loader, model.ORVALoader) || refuse(relate_failed);
}

bool add_type(admin_operation& operation, file_type& type) {
  return check_loader(operation.db, type.loader) &&
         add_record(operation, encode_admin_value(type.value), model.runs, type.loader);
}

// The old loader is read before anything changes, because `move_link` needs both ends of the move.
// An old loader of 0 is passed on, whereas `change_user` refuses a missing old level.
bool change_type(admin_operation& operation, file_type& type) {
  const std::optional<dbkey> old_loader = first_partner(operation, model.runs);
  return old_loader && check_loader(operation.db, type.loader) &&
         change_value(operation, type.value) &&
         move_link(operation.db, model.runs, operation.record, *old_loader, type.loader);
}

// `on_its_value` lets the functions written for a plain string work on a `file_type`. Remove and
// select therefore make no use of `loader`.
constexpr record_service<file_type> file_types{
    .kind = {&admin_model::FileTypeTdx, file_type_not_stored, file_type_not_found},
    .add = add_type,
    .change = change_type,
    .remove = on_its_value<remove_value>,
    .select = on_its_value<select_value>};

}  // namespace

// The key is the constant `system_settings_name`, so callers cannot choose another record.
bool system_record_op(repository_session* session, admin_action action, system_settings& settings) {
  return operate(session, system_records, action, system_settings_name, settings);
}

// The name is put in upper case before it becomes the key, so "limit" and "LIMIT" mean the same
// parameter.
bool global_parameter_op(repository_session* session, admin_action action, std::string_view name,
                         std::string& value) {
  return operate(session, global_parameters, action, upper_case(name), value);
}

bool file_type_op(repository_session* session, admin_action action, std::string_view name,
                  std::string& description, dbkey loader) {
  file_type type{description, loader};
  return operate(session, file_types, action, upper_case(name), type);
}

// The name serves as the description too: "doc" is stored under the key "DOC" with the description
// "DOC". The loader is looked up by name here because `file_type_op` takes its record key.
bool add_file_type(repository_session* session, std::string_view name, std::string_view loader) {
  std::string description = upper_case(name);
  const dbkey record =
      find_admin_record(admin_database(session), model.ORVALoader, upper_case(loader));
  return file_type_op(session, admin_action::add, name, description, record);
}

}  // namespace qrx
