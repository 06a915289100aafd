#include "repository/source_files.h"

#include "engine/cs_records.h"
#include "platform/dos/directory.h"
#include "platform/dos/paths.h"
#include "repository/admin_operation.h"
#include "repository/component_model.h"
#include "repository/login.h"
#include "repository/navigation.h"
#include "support/kr_format.h"

namespace qrx {
namespace {

using enum file_query_code;

constexpr int link_file_numbers = 32767;

dbkey loaded_file(const repository_session* session, std::string_view file) {
  if (session == nullptr || !session->components) return 0;
  return cs_find(session->components.get(), component_schema.SourceFile, file);
}

dbkey registered_file(const repository_session* session, std::string_view file) {
  return find_admin_record(admin_database(session), admin_schema.SourceFile, file);
}

std::optional<std::string> answer(std::optional<std::string> text) {
  if (!text) return no_answer(no_such_name);
  return text;
}

std::optional<std::string> view_key_of(const repository_session* session, std::string_view file) {
  if (session == nullptr) return no_answer(no_session);
  cs_handle* db = session->admin.get();
  const dbkey view = first_related(db, registered_file(session, file), admin_schema.hasCollection);
  return answer(read_record_key(db, view));
}

}  // namespace

bool is_source_file_loaded(const repository_session* session, std::string_view file) {
  return loaded_file(session, file) != 0;
}

bool is_loaded_unregistered(const repository_session* session, std::string_view file) {
  return is_source_file_loaded(session, file) && registered_file(session, file) == 0;
}

std::optional<std::string> get_source_file_type(const repository_session* session,
                                                std::string_view file) {
  if (session == nullptr) return no_answer(no_session);
  const dbkey loaded = loaded_file(session, file);
  if (loaded == 0) {
    return answer(read_registered_type(session->admin.get(), registered_file(session, file)));
  }
  cs_handle* db = session->components.get();
  const dbkey type =
      first_related(db, loaded, component_schema.isIdentifiedAs, component_schema.FileType);
  return answer(read_record_key(db, type));
}

std::optional<std::string> get_file_type_loader(const repository_session* session,
                                                std::string_view file_type) {
  if (session == nullptr) return no_answer(no_session);
  if (file_type.empty()) return no_answer(no_file_type);
  cs_handle* db = session->admin.get();
  const std::string key = upper_case(text_before(trim_start(file_type, "\""), '"'));
  const dbkey type = find_admin_record(db, admin_schema.FileTypeTdx, key);
  return answer(read_record_key(db, first_related(db, type, admin_schema.runs)));
}

bool is_file_run_by_loader(const repository_session* session, std::string_view file,
                           std::string_view loader) {
  const std::optional<std::string> type = get_source_file_type(session, file);
  return type && get_file_type_loader(session, *type) == loader;
}

std::optional<std::string> get_source_owner(const repository_session* session,
                                            std::string_view file) {
  const std::optional<std::string> view = view_key_of(session, file);
  if (!view) return std::nullopt;
  return std::string(text_before(*view, ':'));
}

std::optional<std::string> get_source_state(const repository_session* session,
                                            std::string_view file) {
  const std::optional<std::string> view = view_key_of(session, file);
  if (!view) return std::nullopt;
  return std::optional<std::string>(state_of_view(*view, session->user_name));
}

std::optional<owner_and_state> get_source_owner_and_state(const repository_session* session,
                                                          std::string_view file, std::size_t size) {
  if (registered_file(session, file) == 0) return std::nullopt;
  return owner_and_state{
      .user = get_source_owner(session, file).value_or("?USER?").substr(0, size),
      .state = get_source_state(session, file).value_or("?STATE?").substr(0, size)};
}

std::optional<std::string> new_link_file_name(const repository_session* session) {
  if (session == nullptr) return no_answer(no_session);
  const std::optional<std::string> directory = get_parameter(session, development_path_parameter);
  if (!directory) return no_answer(no_development_path);

  // One scan for all the numbers.
  const kr_tree taken = kr_tinit();
  for (const auto& entry : dos::scan_directory(dos::join_path(*directory, "XTR*.*"))) {
    if (!entry.is_directory) kr_tstore(taken.get(), upper_case(dos::stem(entry.name)));
  }
  for (int number = 0; number < link_file_numbers; ++number) {
    const std::string name = formatted("XTR%05d", number);
    if (kr_tfind(taken.get(), name) == nullptr) return dos::join_path(*directory, name);
  }
  return std::nullopt;
}

}  // namespace qrx
