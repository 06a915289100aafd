// The operations on states, panels and scripts, and on the links that say who may do what.
#include <algorithm>

#include "engine/cs_links.h"
#include "repository/admin_operation.h"
#include "repository/admin_records.h"
#include "repository/admin_rename.h"
#include "repository/navigation.h"

namespace qrx {
namespace {

using enum admin_reason;

const auto& model = admin_schema;

// A new state is linked to the superuser level at once through `isEnabledFor`; `enable_for_level`
// sets the same relation for other levels. A state has no data, hence the empty braces.
bool add_state(admin_operation& operation, std::string& /*new_name*/) {
  const dbkey superuser = find_admin_record(operation.db, model.SecurityLevel, superuser_level);
  return add_record(operation, {}, model.isEnabledFor, superuser);
}

// The name is the key, so a change replaces the record. After success `operation.record` still
// holds the key of the deleted one and must not be used to reach the state.
bool change_state(admin_operation& operation, std::string& new_name) {
  return rename_state(operation.db, operation.record, new_name);
}

// `allow_script_in_state` makes the links tested here, so the scripts allowed in a state have to
// be taken out of it before the state can go.
bool remove_state(admin_operation& operation, std::string& /*new_name*/) {
  return remove_unless_linked(operation, model.canExecute, state_in_use);
}

constexpr record_service<std::string> states{
    .kind = {&admin_model::State, state_not_stored, state_not_found},
    .add = add_state,
    .change = change_state,
    .remove = remove_state};

// The services pass a data argument to their functions, so a kind without data needs an empty type
// for it.
struct no_data {};

// A panel is nothing but its key and links, which leaves nothing to change or select.
constexpr record_service<no_data> panels{
    .kind = {&admin_model::Panel, panel_not_stored, panel_not_found},
    .add = [](admin_operation& operation, no_data&) { return add_record(operation, {}); },
    .remove = [](admin_operation& operation, no_data&) { return remove_record(operation); }};

// 0 when the script names none; nothing when it names an unknown one.
std::optional<dbkey> target_named_by(cs_handle* db, const script_entry& script) {
  if (script.target_state.text().empty()) return 0;
  const dbkey state = find_admin_record(db, model.State, upper_case(script.target_state.text()));
  if (state != 0) return state;
  // `refuse` records the reason, but its result is a truth value, so the empty optional has to be
  // returned separately.
  refuse(target_state_not_found);
  return std::nullopt;
}

// The target is found before the script is stored, so an unknown state name leaves no script
// behind. A target of 0 is not an error here and goes on to `add_record`.
bool add_script(admin_operation& operation, script_entry& script) {
  const std::optional<dbkey> target = target_named_by(operation.db, script);
  return target && add_record(operation, encode_script(script), model.transformsTo, *target);
}

// The new name is resolved and the old targets are listed before the first change. The list must
// be taken before the new link is made, or the loop at the end would remove that link too.
bool change_script(admin_operation& operation, script_entry& script) {
  const std::optional<dbkey> target = target_named_by(operation.db, script);
  if (!target) return false;
  const dbkey_list old_targets = related(operation.db, operation.record, model.transformsTo);
  if (old_targets.failed()) return refuse(partners_not_listed);

  // A 0 stands for no link at that end, so (0, B) adds B and (A, 0) removes A. Replacing target A
  // by B is done as these two steps.
  const auto move_target = [&](dbkey from, dbkey to) {
    return move_link(operation.db, model.transformsTo, operation.record, from, to);
  };
  // The chain stops at the first failure: data first, then the new link, then the removal of each
  // old one. With no old targets the last part succeeds at once.
  return change_record(operation, encode_script(script)) && move_target(0, *target) &&
         std::ranges::all_of(old_targets, [&](dbkey old) { return move_target(old, 0); });
}

// A script with a `reservedBy` link is kept and the call refused.
bool remove_script(admin_operation& operation, script_entry& /*script*/) {
  return remove_unless_linked(operation, model.reservedBy, script_is_reserved);
}

// The target's name comes from the linked state. It is assigned last, so that nothing `deliver`
// puts into `script` can replace it.
bool select_script(admin_operation& operation, script_entry& script) {
  const std::optional<std::string> target = partner_key(operation, model.transformsTo);
  if (!target || !deliver(operation, read_script(operation.db, operation.record), script)) {
    return false;
  }
  script.target_state = *target;
  return true;
}

constexpr record_service<script_entry> scripts{
    .kind = {&admin_model::Script, script_not_stored, script_not_found},
    .add = add_script,
    .change = change_script,
    .remove = remove_script,
    .select = select_script};

// A session that gives no database is reported with the same reason as an empty name.
bool check_arguments(const cs_handle* db, std::string_view a, std::string_view b) {
  return (db != nullptr && !a.empty() && !b.empty()) || refuse(missing_argument);
}

// Expresses the request as a move from what is present to what is wanted. Adding an absent link is
// 0 to `to`, and removing a present one is `to` to 0. Adding a present link gives equal ends, and
// so does removing an absent one, which leaves nothing to move.
bool set_link(cs_handle* db, link_mode mode, dbkey from, relation_type_handle relation, dbkey to) {
  if (mode != link_mode::add && mode != link_mode::remove) return refuse(action_not_offered);
  return in_transaction(db, [&] {
    // The link is tested inside the transaction, together with the change that depends on the
    // answer. A failed test must not pass for an absent link.
    const link_test link = cs_isrel(db, relation, from, to);
    if (link == link_test::failed) return refuse(link_test_failed);
    const dbkey present = link == link_test::present ? to : 0;
    const dbkey wanted = mode == link_mode::add ? to : 0;
    return move_link(db, relation, from, present, wanted);
  });
}

}  // namespace

// `new_name` matters for a change alone; add and remove ignore it. It is copied into a local
// string because the services take their data by non-const reference.
bool state_op(repository_session* session, admin_action action, std::string_view name,
              std::string_view new_name) {
  std::string new_key = upper_case(new_name);
  return operate(session, states, action, upper_case(name), new_key);
}

// The panel's name goes on as given, whereas `state_op` puts its names in upper case.
bool panel_op(repository_session* session, admin_action action, std::string_view name) {
  no_data nothing;
  return operate(session, panels, action, name, nothing);
}

// The script's name is also used as given, though the name of its target state is put in upper
// case when it is looked up.
bool script_op(repository_session* session, admin_action action, std::string_view name,
               script_entry& script) {
  return operate(session, scripts, action, name, script);
}

// Both records are found before `set_link` starts its transaction, so an unknown name is refused
// with its own reason and without touching a link.
bool enable_for_level(repository_session* session, link_mode mode, std::string_view state_or_panel,
                      std::string_view level) {
  cs_handle* db = admin_database(session);
  if (!check_arguments(db, state_or_panel, level)) return false;
  const dbkey subject = find_state_or_panel(db, state_or_panel);
  if (subject == 0) return refuse(state_or_panel_not_found);
  const dbkey level_record = find_admin_record(db, model.SecurityLevel, level);
  if (level_record == 0) return refuse(level_not_found);
  return set_link(db, mode, subject, model.isEnabledFor, level_record);
}

// The link runs from the state to the script, the reverse of the parameter order. `remove_state`
// tests this relation from the state's side.
bool allow_script_in_state(repository_session* session, link_mode mode, std::string_view script,
                           std::string_view state) {
  cs_handle* db = admin_database(session);
  if (!check_arguments(db, script, state)) return false;
  const dbkey script_key = find_admin_record(db, model.Script, script);
  if (script_key == 0) return refuse(script_not_found);
  const dbkey state_key = find_admin_record(db, model.State, state);
  if (state_key == 0) return refuse(state_not_found);
  return set_link(db, mode, state_key, model.canExecute, script_key);
}

// Moves the system record's reservation to another state instead of adding a second one.
bool reserve_state(repository_session* session, std::string_view system_record_name,
                   std::string_view state) {
  cs_handle* db = admin_database(session);
  if (!check_arguments(db, system_record_name, state)) return false;
  const dbkey system = find_admin_record(db, model.TRAMONTEX, system_record_name);
  if (system == 0) return refuse(system_record_not_found);
  const dbkey state_key = find_admin_record(db, model.State, state);
  if (state_key == 0) return refuse(state_not_found);

  return in_transaction(db, [&] {
    // The present reservation is read within the transaction that replaces it, so the link moved
    // is the one just listed.
    const dbkey_list reserved = related(db, system, model.isReservedFor);
    if (reserved.failed()) return refuse(partners_not_listed);
    return move_link(db, model.isReservedFor, system, reserved.first(), state_key);
  });
}

}  // namespace qrx
