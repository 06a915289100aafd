// The part of the construct store that concerns a file as a whole, and its lines.
#include "engine/cs_journal.h"
#include "engine/cs_records.h"
#include "loader/checked_operations.h"
#include "loader/construct_chain.h"
#include "loader/construct_store.h"
#include "loader/loader_helpers.h"
#include "loader/placeholders.h"
#include "repository/component_data.h"
#include "repository/component_keys.h"
#include "repository/component_model.h"
#include "repository/components.h"
#include "repository/navigation.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

const auto& model = component_schema;

stored_source_file reload_file(construct_store& store, dbkey file, std::string_view name) {
  const dbkey code = first_related(store.db, file, model.isGranted);
  const std::optional<std::string> key = read_record_key(store.db, code);
  if (!key) {
    kr_msg_log(message::record_missing, severity::warning, {"FileCode", name});
    return {};
  }
  store.file_code = static_cast<std::int16_t>(leading_number(*key));
  return {.record = file, .reloaded = true};
}

bool set_file_type(cs_handle* db, dbkey file, std::string_view file_type) {
  const dbkey type = find_or_create_checked(db, model.FileType, file_type, {}, severity::error);
  return type != 0 && relate_checked(db, model.identifies, type, file, severity::error);
}

// Gives the file its code, its record when it has none, and its type.
stored_source_file register_file(construct_store& store, dbkey file, std::string_view name,
                                 std::string_view file_type, std::uint16_t initial_line_count) {
  cs_handle* db = store.db;
  // The code comes first: without one the file must stay unknown, or a placeholder.
  const std::optional<std::int16_t> code = next_code(db, "SourceFile");
  if (!code) return {};
  if (file != 0 && !remove_missing_mark(db, file)) return {};
  if (file == 0) {
    file = create_checked(db, model.SourceFile, name, encode_counter(initial_line_count),
                          severity::error);
  }
  if (file == 0 || !grant_code(db, file, model.FileCode, *code)) return {};
  store.file_code = *code;
  return {.record = set_file_type(db, file, file_type) ? file : 0};
}

}  // namespace

stored_source_file store_source_file(construct_store& store, std::string_view name,
                                     std::string_view file_type, reload again,
                                     std::uint16_t initial_line_count) {
  cs_handle* db = store.db;
  if (run_is_stopped()) return {};
  if (db == nullptr) {
    kr_msg_log(message::no_repository, severity::fatal);
    return {};
  }
  const cs_fault_watch watch;
  dbkey file = cs_find(db, model.SourceFile, name);
  const bool is_loaded = file != 0 && !is_missing_component(db, file);
  if (saw_fault(watch)) {
    kr_msg_log(message::find_failed, severity::error,
               {model.SourceFile->name, name, cs_status, here()});
    return {};
  }
  if (is_loaded && again == reload::allowed) return reload_file(store, file, name);
  if (is_loaded) {
    kr_msg_log(message::already_loaded, severity::warning, {name});
    return {};
  }

  // The code, the record and its links go in whole, or not at all when the files could not be
  // written: a code granted to no file, or a file without its code, is found by no unload.
  if (!cs_openunit(db)) return {};
  const stored_source_file stored = register_file(store, file, name, file_type, initial_line_count);
  const bool whole = !saw_fault(watch);
  if (!cs_closeunit(db, whole ? unit_ending::keep : unit_ending::take_back) || !whole) {
    store.file_code = 0;
    return {};
  }
  return stored;
}

bool store_line_number(construct_store& store, std::int32_t line, std::int32_t offset,
                       order_list* lines) {
  if (run_is_stopped()) return false;
  const dbkey record =
      create_or_find_checked(store.db, model.LineNo, line_number_key(line, store.file_code),
                             encode_line_offset(stored_offset(offset)), severity::error);
  return record != 0 && put_record(lines, line_order_key(line), record);
}

bool store_line_count(cs_handle* db, std::int32_t line_count, dbkey source_file) {
  return !run_is_stopped() && read_checked(db, source_file, {}, severity::error) &&
         write_checked(db, source_file, encode_counter(static_cast<std::uint16_t>(line_count)),
                       severity::error);
}

}  // namespace qrx
