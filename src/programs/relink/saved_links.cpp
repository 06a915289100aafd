/*
 * Turns one line of a link file back into a link of the repository. `restore_saved_link` chooses
 * the path by the line's form; both paths check the saved record by its dbkey, look up the new
 * target by name and finish in `relate_if_missing`. True also covers a line that was passed over,
 * while false ends the relink. The member look-ups find the file of a saved object, so that a
 * vanished field can be listed with its user.
 */
#include "programs/relink/saved_links.h"

#include <algorithm>
#include <utility>

#include "engine/cs_links.h"
#include "loader/checked_operations.h"
#include "programs/common/loaded_files.h"
#include "programs/relink/data_names.h"
#include "repository/component_keys.h"
#include "repository/component_model.h"

namespace qrx {
namespace {

const auto& model = component_schema;

// The record's one partner over the relation, which must be a `SourceFile`.
std::optional<member_file> sole_file(cs_handle* db, dbkey record, relation_type_handle relation) {
  const dbkey_list files = list_or_report(db, record, relation);
  if (files.failed()) return std::nullopt;
  // No partner and several partners are refused alike, since only a single one tells which file is
  // meant.
  if (files.size() != 1) {
    kr_msg_log(message::unexpected_record, severity::information, {here()});
    return std::nullopt;
  }
  std::optional<cs_record> file = cs_findpos(db, files.first());
  if (!file || file->type != model.SourceFile) {
    kr_msg_log(message::cannot_read_record, severity::error, {cs_status, here()});
    return std::nullopt;
  }
  return member_file{files.first(), std::move(file->name)};
}

bool restore_file_link(cs_handle* db, const xtr_record& line) {
  const std::optional<loaded_file> file = find_loaded_file(db, line.text);
  if (!file) {
    kr_msg_log(message::no_such_source_file, severity::warning, {line.text});
    return true;
  }
  // A fault during the read gives true as well; the loop in `relink_lines` asks for faults itself.
  if (!read_saved_record(db, line.saved, {model.Program, model.Construct})) return true;
  return relate_if_missing(db, *line.relation->relation, line.saved, file->record);
}

bool restore_field_link(cs_handle* db, const xtr_record& line, deletion_list& deletions) {
  const cs_fault_watch faults;
  const std::optional<cs_record> saved = read_saved_record(
      db, line.saved, {model.Program, model.Construct, model.FileDescription, model.DataField});
  if (!saved) return true;
  dbkey target = find_qualified_data_field(db, line.text);
  // Looked up for every field line whose saved record is found, though only a vanished field needs
  // the name. Without a member the line gives false even if the target exists.
  const std::optional<member_file> member = member_of_saved_object(db, line.saved, *saved);
  // A fault must be ruled out before a `target` of 0 is taken to mean that the field has vanished.
  if (!member || saw_fault(faults)) return false;
  if (target == 0) {
    std::string name(line.text);
    // Noted before the replacement below, so the list gets the name with its qualifier marks,
    // while the `UnresolvedObject` is found or stored under the name with blanks.
    note_deletion(deletions, {member->name, name}, member->record);
    std::ranges::replace(name, qualifier_mark, ' ');
    target = find_or_store(db, model.UnresolvedObject, name);
  }
  return target == 0 || relate_if_missing(db, *line.relation->relation, line.saved, target);
}

}  // namespace

std::optional<cs_record> read_saved_record(cs_handle* db, dbkey saved,
                                           std::initializer_list<entity_type_handle> types) {
  const cs_fault_watch faults;
  std::optional<cs_record> record = cs_findpos(db, saved);
  // The further parts of a long record have its type too, but no name.
  if (record && !record->name.empty() && std::ranges::count(types, record->type) > 0) return record;
  // After a fault the record may well still exist, so the warning that it has gone would mislead.
  if (saw_fault(faults)) return std::nullopt;
  std::string expected;
  for (const entity_type_handle type : types) {
    // Joins the type names for the message: two types give "A or B".
    expected += formatted(expected.empty() ? "%s" : " or %s", type->name);
  }
  kr_msg_log(message::saved_record_gone, severity::warning, {saved, expected});
  return std::nullopt;
}

bool relate_if_missing(cs_handle* db, relation_type_handle relation, dbkey from, dbkey to) {
  const link_test link = cs_isrel(db, relation, from, to);
  if (link == link_test::present) return true;
  // A failed test falls through to the last message, so it draws two; a failed `cs_relate` draws
  // only the last one.
  if (link == link_test::failed) {
    kr_msg_log(message::cannot_test_link, severity::error, {cs_status, here()});
  } else if (cs_relate(db, relation, from, to)) {
    return true;
  }
  kr_msg_log(message::cannot_restore_link, severity::error, {cs_status, here()});
  return false;
}

std::optional<member_file> member_of_code(cs_handle* db, std::string_view file_code) {
  const dbkey code = cs_find(db, model.FileCode, file_code);
  if (code != 0) return sole_file(db, code, model.isGrantedTo);
  report_missing("FileCode", "File");
  return std::nullopt;
}

std::optional<member_file> member_of_saved_object(cs_handle* db, dbkey saved,
                                                  const cs_record& record) {
  // A program's key ends in its own code, not in its file's.
  if (record.type == model.Program) return sole_file(db, saved, model.isContainedIn);
  // For the other types the way leads from the key to the file code in it, and from the code's
  // record to the one file that it was granted to.
  if (const auto file_code = key_file_code(record.name)) return member_of_code(db, *file_code);
  kr_msg_log(message::malformed_key, severity::information, {here()});
  return std::nullopt;
}

bool restore_saved_link(cs_handle* db, const xtr_record& line, deletion_list& deletions) {
  return line.form == xtr_form::source_file_link ? restore_file_link(db, line)
                                                 : restore_field_link(db, line, deletions);
}

}  // namespace qrx
