/*
 * Carries out the steps that add, change, remove and read one administration record. `operate`
 * runs `locate_record` first, which fills `operation.record` for all actions but `add`, and then a
 * step that relies on that key; for `add` the key is 0 until `add_record` stores the data. A
 * failing step passes through `refuse`, whose false ends the chain of steps and makes
 * `in_transaction` roll back.
 */
#include "repository/admin_operation.h"

#include <algorithm>
#include <iterator>

#include "engine/cs_links.h"
#include "engine/cs_records.h"
#include "engine/cs_transactions.h"
#include "repository/navigation.h"

namespace qrx {
namespace {

// The kind holds a pointer to a member, so the handle is read from `admin_schema` at each call and
// a kind may be built before the schema is filled.
entity_type_handle type_for(const admin_operation& operation) {
  return admin_schema.*operation.kind.type;
}

}  // namespace

cs_handle* admin_database(const repository_session* session) {
  return session != nullptr ? session->admin.get() : nullptr;
}

dbkey find_admin_record(cs_handle* db, entity_type_handle type, std::string_view key) {
  return db != nullptr && type != nullptr ? cs_find(db, type, key) : 0;
}

dbkey find_state_or_panel(cs_handle* db, std::string_view name) {
  const dbkey state = find_admin_record(db, admin_schema.State, name);
  return state != 0 ? state : find_admin_record(db, admin_schema.Panel, name);
}

// A lookup gives 0 both for a missing key and after a fault. The watch starts before the lookup,
// so that a fault during it counts as "not free" and no duplicate is stored on a doubtful answer.
bool is_key_free(cs_handle* db, entity_type_handle type, std::string_view key) {
  const cs_fault_watch watch;
  return find_admin_record(db, type, key) == 0 && !saw_fault(watch);
}

bool refuse(admin_reason reason) {
  admin_error = reason;
  return false;
}

bool in_transaction(cs_handle* db, const std::function<bool()>& work) {
  cs_begin(db);
  if (!work()) {
    cs_rollback(db);
    return false;
  }
  // A commit that fails with `no_held_pages` counts as success, as for work that had nothing to
  // write. Other failures clear the conflict and are reported as `commit_conflict`.
  if (cs_commit(db) || cs_status == cs_code::no_held_pages) return true;
  cs_clearconflict(db);
  return refuse(admin_reason::commit_conflict);
}

// Relates the new partner before dropping the old, so a failed relate leaves the old link standing
// even where no rollback helps. From 0 to 7 it only relates, from 7 to 0 it only unrelates. Equal
// partners return at once, which is why `add_record` may pass a null relation with partner 0.
bool move_link(cs_handle* db, relation_type_handle relation, dbkey record, dbkey old_partner,
               dbkey new_partner) {
  if (old_partner == new_partner) return true;
  if (new_partner != 0 && !cs_relate(db, relation, record, new_partner)) {
    return refuse(admin_reason::relate_failed);
  }
  if (old_partner != 0 && !cs_unrel(db, relation, record, old_partner)) {
    return refuse(admin_reason::unrelate_failed);
  }
  return true;
}

bool locate_record(admin_operation& operation, admin_action action) {
  const entity_type_handle type = type_for(operation);
  if (action == admin_action::add) {
    return is_key_free(operation.db, type, operation.key) || refuse(operation.kind.not_stored);
  }
  // A null type skips the search and leaves the record at 0, which ends as `not_found`. Actions
  // that will write search with `cs_findupd` instead of `cs_find`.
  if (type != nullptr) {
    const auto find = action == admin_action::select ? cs_find : cs_findupd;
    operation.record = find(operation.db, type, operation.key, {});
  }
  return operation.record != 0 || refuse(operation.kind.not_found);
}

bool add_record(admin_operation& operation, byte_view data, relation_type_handle relation,
                dbkey partner) {
  operation.record = cs_store(operation.db, type_for(operation), operation.key, data);
  if (operation.record == 0) return refuse(operation.kind.not_stored);
  if (move_link(operation.db, relation, operation.record, 0, partner)) return true;
  // In direct mode a rollback does nothing, so the unlinked record is deleted here. The result is
  // ignored to keep the reason that `move_link` set.
  cs_deletepos(operation.db, operation.record);
  return false;
}

bool change_record(const admin_operation& operation, byte_view data) {
  return cs_modify(operation.db, operation.record, data) != 0 ||
         refuse(admin_reason::change_failed);
}

bool remove_record(const admin_operation& operation) {
  return cs_deletepos(operation.db, operation.record) || refuse(admin_reason::delete_failed);
}

bool remove_unless_linked(const admin_operation& operation, relation_type_handle relation,
                          admin_reason reason) {
  const std::optional<dbkey> partner = first_partner(operation, relation);
  // The reason is already `partners_not_listed`; a record whose links cannot be listed is not
  // deleted.
  if (!partner) return false;
  return *partner == 0 ? remove_record(operation) : refuse(reason);
}

// An empty optional means that the listing failed, while 0 means that there is no partner. Callers
// must test the optional before they compare the key.
std::optional<dbkey> first_partner(const admin_operation& operation,
                                   relation_type_handle relation) {
  const dbkey_list partners = related(operation.db, operation.record, relation);
  if (!partners.failed()) return partners.first();
  refuse(admin_reason::partners_not_listed);
  return std::nullopt;
}

std::optional<std::string> partner_key(const admin_operation& operation,
                                       relation_type_handle relation) {
  const std::optional<dbkey> partner = first_partner(operation, relation);
  if (!partner) return std::nullopt;
  if (*partner == 0) return "";
  std::optional<std::string> key = read_record_key(operation.db, *partner);
  if (!key) refuse(admin_reason::partner_not_read);
  return key;
}

// The field has 51 bytes for 50 characters, so a path of 50 passes and one of 51 is refused.
bool check_path(std::string_view path) {
  return path.size() <= max_admin_value || refuse(admin_reason::path_too_long);
}

// The name is compared exactly. A 51-character value is refused for `DBPATH`, but under a name
// outside the list it passes and is later cut to 50.
bool check_parameter_value(std::string_view name, std::string_view value) {
  return std::ranges::find(path_parameters, name) == std::end(path_parameters) || check_path(value);
}

bool add_value(admin_operation& operation, std::string& value) {
  return add_record(operation, encode_admin_value(value));
}

bool change_value(admin_operation& operation, std::string& value) {
  return change_record(operation, encode_admin_value(value));
}

bool remove_value(admin_operation& operation, std::string& /*value*/) {
  return remove_record(operation);
}

bool select_value(admin_operation& operation, std::string& value) {
  return deliver(operation, read_admin_value(operation.db, operation.record), value);
}

}  // namespace qrx
