#include "programs/unload/unload.h"

#include <string>

#include "loader/options.h"
#include "platform/dos/directory.h"
#include "platform/dos/paths.h"
#include "programs/common/loaded_files.h"
#include "programs/unload/file_records.h"
#include "programs/unload/handlers.h"
#include "programs/unload/records.h"
#include "programs/unload/saved_tags.h"
#include "repository/admin_model.h"
#include "repository/admin_records.h"

namespace qrx {
namespace {

// Without a directory the name would lead to the user's own file.
void remove_stored_copy(repository_session* session, std::string_view name) {
  std::string directory;
  if (!global_parameter_op(session, admin_action::select, source_path_parameter, directory)) return;
  if (!directory.empty()) dos::remove_file(dos::join_path(directory, name));
}

file_outcome unload_by_options(repository_session* session, std::string_view name) {
  if (loader_options.file_type != "TAG") return unload_loaded_file(session, name);
  return unload_loaded_file(session, name, loader_options.owner);
}

}  // namespace

int unload_main(const task::start_values& start) {
  return run_loader_program(start, {.process_file = unload_source_file});
}

file_outcome unload_source_file(std::string_view file_name) {
  return process_in_session(file_name, writer_claim::lock_only, unload_by_options);
}

file_outcome unload_loaded_file(repository_session* session, std::string_view name,
                                std::optional<std::string_view> link_directory) {
  unload_context context{.db = session->components.get()};
  const std::optional<loaded_file> file = find_loaded_file(context.db, name);
  if (saw_fault(context.faults)) return file_outcome::failed;
  if (!file) {
    kr_msg_log(message::no_such_source_file, severity::warning, {name, here()});
    return file_outcome::done;
  }
  context.source_file = refer_to(context, file->record);
  context.file_name = file->key;
  context.line_count = file->line_count;
  context.file_code = read_file_code(context.db, file->record);
  context.kind = choose_unload_kind(session, context);
  if (saw_fault(context.faults)) return file_outcome::failed;

  if (link_directory && !save_tags(context, name, *link_directory)) return file_outcome::failed;
  mark_unload_begun(context);
  handler_of(context.kind).unload_file(context);
  if (saw_fault(context.faults) || context.lacks_system_record) return file_outcome::failed;
  remove_stored_copy(session, name);
  return file_outcome::done;
}

}  // namespace qrx
