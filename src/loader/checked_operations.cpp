/*
 * Runs engine operations for the loaders and turns a failure into a message that names the record,
 * the status and the caller's place. Operations by type and key go through `run_checked`, which
 * tests both before it calls the engine; those on records that are already known report for
 * themselves. All of them take the reason from `cs_status`, which belongs to the latest engine
 * call. It must therefore be read before a record is looked up for its name.
 */
#include "loader/checked_operations.h"

#include <string>

#include "engine/cs_links.h"

namespace qrx {
namespace {

constexpr std::string_view unreadable_name = "NULL NAME";

struct record_label {
  std::string_view type = unreadable_name;
  std::string key{unreadable_name};
};

record_label label_of(cs_handle* db, dbkey record) {
  const std::optional<cs_record> found = cs_findpos(db, record);
  return found ? record_label{found->type->name, found->name} : record_label{};
}

// When the files could not be read or written, that is the cause, which the program gives once for
// the file that it was working on (`database_fault`). A message about the record would guess at
// another: that it exists already, or was never stored.
bool is_transfer_failure(cs_code status) {
  return status == cs_code::seek_failed || status == cs_code::read_failed ||
         status == cs_code::write_failed;
}

void report_failure(cs_code status, message number, severity level, format_arguments arguments) {
  if (is_transfer_failure(status)) {
    kr_msg_withhold(number, level);
  } else {
    kr_msg_log(number, level, arguments);
  }
}

// Runs an operation on the record of a type and key.
template <class Operation>
dbkey run_checked(entity_type_handle type, std::string_view key, message failure, severity level,
                  locator where, Operation operation) {
  // The operation does not run without a type and a key. A null type is reported first, and past
  // this test the failure message may use `type->name`.
  if (type == nullptr || key.empty()) {
    kr_msg_log(type == nullptr ? message::null_type : message::null_key, severity::warning,
               {where});
    return 0;
  }
  const dbkey record = operation();
  if (record == 0) report_failure(cs_status, failure, level, {type->name, key, cs_status, where});
  return record;
}

}  // namespace

dbkey find_or_store(cs_handle* db, entity_type_handle type, std::string_view key, byte_view data) {
  const dbkey found = cs_find(db, type, key);
  // Stores only when the lookup says that there is no such record. A lookup that failed for
  // another reason also gives 0, and a store after it could add a second record of the same name.
  return found != 0 || cs_status != cs_code::not_found ? found : cs_store(db, type, key, data);
}

dbkey store_or_find(cs_handle* db, entity_type_handle type, std::string_view key, byte_view data) {
  return find_or_store(db, type, key, data);
}

dbkey create_checked(cs_handle* db, entity_type_handle type, std::string_view key, byte_view data,
                     severity level, locator where) {
  return run_checked(type, key, message::create_failed, level, where,
                     [&] { return cs_store(db, type, key, data); });
}

dbkey find_checked(cs_handle* db, entity_type_handle type, std::string_view key, byte_span data,
                   severity level, locator where) {
  return run_checked(type, key, message::find_failed, level, where,
                     [&] { return cs_find(db, type, key, data); });
}

dbkey find_or_create_checked(cs_handle* db, entity_type_handle type, std::string_view key,
                             byte_view data, severity level, locator where) {
  return run_checked(type, key, message::find_or_create_failed, level, where,
                     [&] { return find_or_store(db, type, key, data); });
}

dbkey create_or_find_checked(cs_handle* db, entity_type_handle type, std::string_view key,
                             byte_view data, severity level, locator where) {
  return run_checked(type, key, message::create_or_find_failed, level, where,
                     [&] { return store_or_find(db, type, key, data); });
}

std::optional<cs_record> read_checked(cs_handle* db, dbkey record, byte_span data, severity level,
                                      locator where) {
  std::optional<cs_record> found = cs_findposupd(db, record, data);
  if (found) return found;
  // Kept before the plain read, which is an engine call too and may set another status. The
  // message has to tell why the read for update failed.
  const cs_code status = cs_status;
  found = cs_findpos(db, record, data);
  report_failure(status, message::read_failed, level,
                 {found ? found->name : unreadable_name, status, where});
  // A record given here does not prove that it was read for update: when only the plain read
  // succeeds, the failure is reported and the record is returned all the same.
  return found;
}

bool write_checked(cs_handle* db, dbkey record, byte_view data, severity level, locator where) {
  // A record of 0 is answered with a warning, whatever `level` the caller gave, and does not reach
  // the engine.
  if (record == 0) {
    kr_msg_log(message::null_first_record, severity::warning, {record, where});
    return false;
  }
  if (cs_modify(db, record, data) != 0) return true;
  // Kept because `label_of` reads the record again for its name before the message is issued.
  const cs_code status = cs_status;
  report_failure(status, message::write_failed, level, {label_of(db, record).key, status, where});
  return false;
}

bool relate_checked(cs_handle* db, relation_type_handle relation, dbkey from, dbkey to,
                    severity level, locator where) {
  // These three only warn, and each is tested, so one call can give several warnings. The engine
  // is still asked, and if it refuses, the failure is reported at the caller's `level` as well.
  if (from == 0) kr_msg_log(message::null_first_record, severity::warning, {from, where});
  if (to == 0) kr_msg_log(message::null_second_record, severity::warning, {to, where});
  if (relation == nullptr) kr_msg_log(message::null_relation, severity::warning, {where});
  if (cs_relate(db, relation, from, to)) return true;
  report_relate_failure(db, relation, from, to, level, where);
  return false;
}

// Call it straight after the link that failed: `report_link` takes the reason from `cs_status` as
// it finds it, and another engine call in between could replace it.
void report_relate_failure(cs_handle* db, relation_type_handle relation, dbkey from, dbkey to,
                           severity level, locator where) {
  report_link(db, message::relate_failed, relation, from, to, level, where);
}

void report_link(cs_handle* db, message number, relation_type_handle relation, dbkey from, dbkey to,
                 severity level, locator where) {
  // Must come first, since the two lookups below are engine calls.
  const cs_code status = cs_status;
  const record_label first = label_of(db, from);
  const record_label second = label_of(db, to);
  const std::string_view name = relation != nullptr ? relation->name : unreadable_name;
  report_failure(status, number, level,
                 {first.type, first.key, second.type, second.key, name, status, where});
}

}  // namespace qrx
