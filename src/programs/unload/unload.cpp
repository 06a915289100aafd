/*
 * Takes one source file out of the database: finds it, fills a context, saves its tags on request
 * and hands over to the handler for its kind. A program run goes through `process_in_session` with
 * `unload_by_options` and `settle_unload`, and `pending_copy` carries the stored copy's path from
 * one to the other. A caller with its own session uses `unload_loaded_file`, which removes the
 * copy at once.
 */
#include "programs/unload/unload.h"

#include <optional>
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

// The path of the repository's copy of the file's text; nothing without a directory, where the name
// would lead to the user's own file.
std::optional<std::string> stored_copy_path(repository_session* session, std::string_view name) {
  std::string directory;
  if (!global_parameter_op(session, admin_action::select, source_path_parameter, directory) ||
      directory.empty()) {
    return std::nullopt;
  }
  return dos::join_path(directory, name);
}

// Everything but the stored copy's removal.
file_outcome unload_records(repository_session* session, std::string_view name,
                            std::optional<std::string_view> link_directory);

// The stored copy of the file whose unload is under way. It goes only once that unload is kept:
// an unload that is taken back leaves the file loaded, and its copy with it.
std::optional<std::string> pending_copy;

file_outcome unload_by_options(repository_session* session, std::string_view name) {
  // A path left over from an earlier file must not outlast a failure of this one.
  pending_copy.reset();
  const std::optional<std::string_view> link_directory =
      loader_options.file_type == "TAG" ? std::optional<std::string_view>(loader_options.owner)
                                        : std::nullopt;
  const file_outcome outcome = unload_records(session, name, link_directory);
  if (outcome == file_outcome::done) pending_copy = stored_copy_path(session, name);
  return outcome;
}

void settle_unload(file_outcome kept) {
  // `kept` is judged apart from the outcome that set the path: if it is anything but done, the
  // copy stays and the path is dropped.
  if (kept == file_outcome::done && pending_copy) dos::remove_file(*pending_copy);
  pending_copy.reset();
}

}  // namespace

int unload_main(const task::start_values& start) {
  return run_loader_program(start, {.process_file = unload_source_file});
}

file_outcome unload_source_file(std::string_view file_name) {
  return process_in_session(file_name, writer_claim::lock_only, unload_by_options, settle_unload);
}

file_outcome unload_loaded_file(repository_session* session, std::string_view name,
                                std::optional<std::string_view> link_directory) {
  const file_outcome outcome = unload_records(session, name, link_directory);
  if (outcome != file_outcome::done) return outcome;
  if (const std::optional<std::string> copy = stored_copy_path(session, name)) {
    dos::remove_file(*copy);
  }
  return outcome;
}

namespace {

file_outcome unload_records(repository_session* session, std::string_view name,
                            std::optional<std::string_view> link_directory) {
  unload_context context{.db = session->components.get()};
  const std::optional<loaded_file> file = find_loaded_file(context.db, name);
  // A fault is ruled out first, or a failed lookup would pass for a file that isn't loaded.
  if (saw_fault(context.faults)) return file_outcome::failed;
  if (!file) {
    kr_msg_log(message::no_such_source_file, severity::warning, {name, here()});
    // This counts as done, so the callers go on to remove a stored copy of that name.
    return file_outcome::done;
  }
  context.source_file = refer_to(context, file->record);
  context.file_name = file->key;
  context.line_count = file->line_count;
  context.file_code = read_file_code(context.db, file->record);
  // The choice is given the context, so the fields above are filled in first.
  context.kind = choose_unload_kind(session, context);
  if (saw_fault(context.faults)) return file_outcome::failed;

  // The tags come from records that the handler deletes, so they are saved before the first
  // change, and a failure here leaves the database as it was.
  if (link_directory && !save_tags(context, name, *link_directory)) return file_outcome::failed;
  mark_unload_begun(context);
  handler_of(context.kind).unload_file(context);
  // After a fault the handler runs on without effect and returns as usual, so the outcome is
  // decided here.
  if (saw_fault(context.faults) || context.lacks_system_record) return file_outcome::failed;
  return file_outcome::done;
}

}  // namespace

}  // namespace qrx
