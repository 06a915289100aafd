// The frame and the steps that the operations on the administration database share. A step that
// gives false has set `admin_error`.
#pragma once

#include <functional>
#include <string_view>

#include "repository/admin_model.h"
#include "repository/admin_records.h"
#include "support/kr_text.h"

namespace qrx {

// Null without a session. The engine refuses a null database, so a query may just pass it on.
cs_handle* admin_database(const repository_session* session);

// As `cs_find`, except that a type which the database lacks has no records.
dbkey find_admin_record(cs_handle* db, entity_type_handle type, std::string_view key);

// The state of that name, else the panel.
dbkey find_state_or_panel(cs_handle* db, std::string_view name);

// Whether it is certain that no record of the type has the key.
bool is_key_free(cs_handle* db, entity_type_handle type, std::string_view key);

// Sets the reason and gives false.
bool refuse(admin_reason reason);

// False, with `path_too_long`, for a path that a text field would cut.
bool check_path(std::string_view path);

// The same for the value of a parameter of that name (in upper case), when the value is a path.
bool check_parameter_value(std::string_view name, std::string_view value);

// Commits the work when it succeeds and rolls it back when not. In direct mode neither does
// anything, which is why every operation checks first and stores the new before it deletes the old.
bool in_transaction(cs_handle* db, const std::function<bool()>& work);

// Gives the record's link another partner. Either partner may be 0, for none.
bool move_link(cs_handle* db, relation_type_handle relation, dbkey record, dbkey old_partner,
               dbkey new_partner);

struct record_kind {
  entity_type_handle admin_model::*type;
  admin_reason not_stored;
  admin_reason not_found;
};

// One operation on one record.
struct admin_operation {
  cs_handle* db;
  record_kind kind;
  std::string_view key;
  dbkey record = 0;
};

// For `add` the key must be free; for the other actions this finds the record.
bool locate_record(admin_operation& operation, admin_action action);

// Stores the record, linked to the partner unless that is 0, or nothing.
bool add_record(admin_operation& operation, byte_view data, relation_type_handle relation = nullptr,
                dbkey partner = 0);
bool change_record(const admin_operation& operation, byte_view data);
bool remove_record(const admin_operation& operation);

// The same, but refused for that reason when the record has a partner over the relation.
bool remove_unless_linked(const admin_operation& operation, relation_type_handle relation,
                          admin_reason reason);

// The record's first partner over a relation, or 0; nothing when the step fails.
std::optional<dbkey> first_partner(const admin_operation& operation, relation_type_handle relation);

// That partner's key, which is empty when there is none.
std::optional<std::string> partner_key(const admin_operation& operation,
                                       relation_type_handle relation);

// Hands on what a reader of admin_data.h gave for the record.
template <class Data>
bool deliver(const admin_operation& operation, const std::optional<Data>& read, Data& out) {
  if (!read) return refuse(operation.kind.not_found);
  out = *read;
  return true;
}

// The steps of a record whose data is an `admin_value`.
bool add_value(admin_operation& operation, std::string& value);
bool change_value(admin_operation& operation, std::string& value);
bool remove_value(admin_operation& operation, std::string& value);
bool select_value(admin_operation& operation, std::string& value);

// One of them as a step for data that has such a `value` among other things.
template <auto Step, class Data>
bool on_its_value(admin_operation& operation, Data& data) {
  return Step(operation, data.value);
}

// What each action does once the record is located. A null step is an action that is not offered.
template <class Data>
struct record_service {
  using step = bool (*)(admin_operation&, Data&);

  record_kind kind;
  step add = nullptr;
  step change = nullptr;
  step remove = nullptr;
  step select = nullptr;
};

template <class Data>
bool operate(repository_session* session, const record_service<Data>& service, admin_action asked,
             std::string_view key, Data& data) {
  admin_operation operation{admin_database(session), service.kind, key};
  if (operation.db == nullptr || key.empty()) return refuse(admin_reason::missing_argument);

  const admin_action action{to_upper(static_cast<char>(asked))};
  const auto step = action == admin_action::add      ? service.add
                    : action == admin_action::change ? service.change
                    : action == admin_action::remove ? service.remove
                    : action == admin_action::select ? service.select
                                                     : nullptr;
  if (step == nullptr) return refuse(admin_reason::action_not_offered);

  const auto work = [&] { return locate_record(operation, action) && step(operation, data); };
  return action == admin_action::select ? work() : in_transaction(operation.db, work);
}

}  // namespace qrx
