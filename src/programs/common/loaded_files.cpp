#include "programs/common/loaded_files.h"

#include "loader/options.h"
#include "repository/component_data.h"
#include "repository/component_keys.h"
#include "repository/component_model.h"
#include "repository/navigation.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

const auto& model = component_schema;

std::optional<loaded_file> find_by_key(cs_handle* db, std::string_view key) {
  const dbkey record = cs_find(db, model.SourceFile, key);
  counter_data line_count{};
  if (record == 0 || !read_record(db, record, line_count)) return std::nullopt;
  return loaded_file{record, std::string(key), decode_counter(line_count)};
}

// The work on one file is one unit of the journal, so that a failure or a fault leaves the file as
// it was and the next run starts where an uninterrupted one starts. The in-use mark lies outside.
// A link that leads to no record is damage too, even where the engine can only say "not found":
// the work would pass over a partner that it cannot judge.
file_outcome process_whole(repository_session* session, std::string_view name,
                           session_routine process) {
  const read_watch reads;
  if (!begin_whole_step(session)) return file_outcome::failed;
  const bool done = process(session, name) == file_outcome::done && !saw_fault(reads);
  return end_whole_step(session, done ? unit_ending::keep : unit_ending::take_back)
             ? file_outcome::done
             : file_outcome::failed;
}

}  // namespace

file_outcome process_in_session(std::string_view file_name, writer_claim claim,
                                session_routine process, settle_routine settle) {
  load_session session = open_load_session(loader_options.repository_name, claim);
  if (!session) return file_outcome::failed;
  const file_outcome outcome = process_whole(session.get(), source_file_name(file_name), process);
  if (settle != nullptr) settle(outcome);
  return close_load_session(session.release()) ? outcome : file_outcome::failed;
}

std::optional<loaded_file> find_loaded_file(cs_handle* db, std::string_view name) {
  const cs_fault_watch faults;
  std::optional<loaded_file> file = find_by_key(db, name);
  if (file || name.size() <= text_file_key_length || saw_fault(faults)) return file;
  return find_by_key(db, name.substr(0, text_file_key_length));
}

std::optional<cs_record> read_or_report(cs_handle* db, dbkey record, locator where) {
  std::optional<cs_record> found = read_record(db, record);
  if (!found) kr_msg_log(message::cannot_read_record, severity::error, {cs_status, where});
  return found;
}

dbkey_list list_or_report(cs_handle* db, dbkey record, relation_type_handle relation,
                          locator where) {
  dbkey_list partners = related(db, record, relation);
  if (partners.failed()) {
    kr_msg_log(message::cannot_list_related, severity::error, {cs_status, where});
  }
  return partners;
}

void report_missing(std::string_view what, std::string_view of_what, locator where) {
  kr_msg_log(message::record_missing, severity::warning, {what, of_what, where});
}

bool first_related_is(cs_handle* db, dbkey record, relation_type_handle relation,
                      entity_type_handle type) {
  const dbkey first = list_or_report(db, record, relation).first();
  return first != 0 && is_of_type(db, first, type);
}

std::int32_t read_file_code(cs_handle* db, dbkey source_file) {
  const dbkey granted = list_or_report(db, source_file, model.isGranted).first();
  if (granted == 0) {
    report_missing("FileCode", "File");
    return 0;
  }
  const std::optional<cs_record> code = read_or_report(db, granted);
  return code ? leading_number(code->name) : 0;
}

std::int32_t last_number(std::string_view key) {
  return leading_number(key_file_code(key).value_or(""));
}

}  // namespace qrx
