/*
 * Puts back the links that a link file holds for one source file, then decides whether the link
 * file goes or stays. Both entry points share `use_link_file`, which parses the whole content
 * before it touches a link. `relink_source_file` leaves the outcome in `run`, where
 * `settle_relink` picks it up, whereas `relink_member` settles the file at once. Lines before the
 * first header are saved links, and each header opens a block of tags for the file that it names.
 */
#include "programs/relink/relink.h"

#include <algorithm>
#include <span>

#include "loader/options.h"
#include "platform/dos/directory.h"
#include "programs/common/link_file.h"
#include "programs/common/loaded_files.h"
#include "programs/relink/deletion_list.h"
#include "programs/relink/saved_links.h"
#include "programs/relink/tags.h"
#include "repository/components.h"

namespace qrx {
namespace {

using line_span = std::span<const xtr_record>;

// Takes the lines before the next header off the front.
line_span take_until_header(line_span& lines) {
  // Without a further header the search gives the end, so all lines are taken and `lines` becomes
  // empty, which ends the loop in `relink_lines`.
  const line_span taken(lines.begin(),
                        std::ranges::find(lines, xtr_form::header, &xtr_record::form));
  lines = lines.subspan(taken.size());
  return taken;
}

relink_result relink_lines(cs_handle* db, line_span lines, deletion_list& deletions) {
  const cs_fault_watch faults;
  for (const xtr_record& line : take_until_header(lines)) {
    if (!restore_saved_link(db, line, deletions) || saw_fault(faults))
      return relink_result::stopped;
  }
  relink_result result = relink_result::done;
  while (!lines.empty()) {
    // What is left begins with a header here, since `take_until_header` stops only at one or at
    // the end.
    const std::string_view file = lines.front().text;
    lines = lines.subspan(1);
    // A file that isn't loaded again doesn't end the work: with blocks for F1 and F2 and only F1
    // missing, F2 still gets its tags and the result is `waiting`.
    if (!relink_constructs(db, take_until_header(lines), file)) result = relink_result::waiting;
    if (saw_fault(faults)) return relink_result::stopped;
  }
  return result;
}

relink_result use_link_file(cs_handle* db, const std::string& path, std::string_view name,
                            std::string_view directory) {
  const cs_fault_watch faults;
  const std::optional<loaded_file> file = find_loaded_file(db, name);
  const bool is_loaded = file && !is_missing_component(db, file->record);
  // Asked before `is_loaded`, because after a fault that answer can't be relied on and must not
  // turn into `waiting`.
  if (saw_fault(faults)) return relink_result::stopped;
  if (!is_loaded) return relink_result::waiting;

  const std::optional<std::string> content = read_link_file(path);
  if (!content) return relink_result::stopped;
  const auto lines = parse_link_file(*content);
  if (!lines) {
    kr_msg_log(message::bad_link_file, severity::error, {path});
    return relink_result::stopped;
  }
  std::optional<deletion_list> deletions = begin_deletion_list(directory, name);
  if (!deletions) return relink_result::stopped;
  relink_result result = relink_lines(db, *lines, *deletions);
  // A relink that is `waiting` still reports its deletions; only a stopped one skips the report.
  if (result != relink_result::stopped && !report_deletions(db, *deletions)) {
    result = relink_result::stopped;
  }
  remove_work_files(*deletions);
  return result;
}

// The link file that the relink of the current input file used. It goes only once the links that
// it put back are kept, since a relink that is taken back must find it again.
struct relink_run {
  std::string link_file;  // empty when none was used
  relink_result result = relink_result::done;
} run;

file_outcome relink_by_options(repository_session* session, std::string_view name) {
  cs_handle* db = session->components.get();
  // Clears what an earlier input file left, so that after the early returns below `settle_relink`
  // finds nothing to settle.
  run = {};
  if (!find_loaded_file(db, name)) return file_outcome::done;
  const std::string path = work_file_path(loader_options.owner, name, link_file_extension);
  if (!dos::is_file(path)) return file_outcome::done;
  run = {path, use_link_file(db, path, name, loader_options.owner)};
  return run.result == relink_result::stopped ? file_outcome::failed : file_outcome::done;
}

void settle_relink(file_outcome kept) {
  if (run.link_file.empty()) return;
  // An outcome other than done overrides the result, so even a relink that went through keeps its
  // link file.
  settle_link_file(run.link_file, kept == file_outcome::done ? run.result : relink_result::stopped);
  run = {};
}

}  // namespace

int relink_main(const task::start_values& start) {
  return run_loader_program(start, {.process_file = relink_source_file});
}

file_outcome relink_source_file(std::string_view file_name) {
  return process_in_session(file_name, writer_claim::lock_and_mark, relink_by_options,
                            settle_relink);
}

relink_result relink_member(cs_handle* db, std::string_view name, std::string_view directory) {
  const std::string path = work_file_path(directory, name, link_file_extension);
  if (!dos::is_file(path)) return relink_result::done;
  return settle_link_file(path, use_link_file(db, path, name, directory));
}

relink_result settle_link_file(const std::string& path, relink_result result) {
  // The removal is tried only when the result is `done`. If it fails, the same warning is given,
  // but the result stays `done`.
  if (result != relink_result::done || !dos::remove_file(path)) {
    kr_msg_log(message::link_file_kept, severity::warning, {path});
  }
  return result;
}

}  // namespace qrx
