// qrxcrtdb: makes an empty repository in the current directory.
#include <algorithm>
#include <cstdlib>

#include "platform/dos/directory.h"
#include "platform/dos/drives.h"
#include "platform/dos/environment.h"
#include "platform/dos/paths.h"
#include "platform/task/start.h"
#include "platform/task/terminal.h"
#include "platform/task/yield.h"
#include "qrxcrtdb/options.h"
#include "qrxcrtdb/unfinished.h"
#include "repository/admin_model.h"
#include "repository/admin_records.h"
#include "repository/creation.h"
#include "repository/navigation.h"
#include "repository/record_access.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

// The unload program deletes a file's copy on SOURCEPATH, so that must not be the user's directory.
std::string source_directory() { return dos::join_path(dos::current_directory(), "SOURCE"); }

bool complain_of_length(std::string_view path) {
  return complain(
      "the path %s is longer than the %d characters that a repository can store.\n"
      "Name its directory as a drive, and keep that setting for all the programs, for example:\n"
      "  export QRX_DRIVES=\"D=$PWD\"",
      {path, max_admin_value});
}

// Before the password is asked for, its absence is no obstacle.
bool check_names(const creation_options& options) {
  // Each obstacle gets its own message and ends the check.
  switch (check_creation(options.admin_name, options.component_name, options.administrator)) {
    case creation_obstacle::missing_name:
      return complain("the two databases and the administrator each need a name");
    case creation_obstacle::dot_in_name:
      return complain("the name of a database cannot hold a '.'; \".mdb\" is added to it");
    case creation_obstacle::same_file:
      return complain("the two databases cannot both be %s", {cs_filename(options.admin_name)});
    case creation_obstacle::directory_too_long:
      return complain_of_length(dos::current_directory());
    case creation_obstacle::path_too_long:
      return complain_of_length(component_database_path(options.component_name));
    case creation_obstacle::bad_password:
    case creation_obstacle::none:
      break;
  }
  // check_creation is not given the source directory, so its length is tested here. It becomes the
  // value of SOURCEPATH; a path of just max_admin_value characters still fits.
  return source_directory().size() <= max_admin_value || complain_of_length(source_directory());
}

// Clearing up after an earlier run and beginning this one both use these paths, so they are worked
// out once, before either.
creation_paths paths_of(const creation_options& options) {
  return {.admin_name = options.admin_name,
          .component_path = component_database_path(options.component_name),
          .source_directory = source_directory()};
}

// Guards the files that are there already: neither database may exist under its final name, and
// the source directory may hold nothing but directories. An empty listing passes. It changes
// nothing, so it can be run again after the prompt.
bool check_nothing_is_lost(const creation_options& options) {
  for (const std::string& name : {options.admin_name, options.component_name}) {
    if (dos::is_file(cs_filename(name))) return complain("%s exists already", {cs_filename(name)});
  }
  const auto entries = dos::scan_directory(dos::join_path(source_directory(), "*.*"));
  return std::ranges::all_of(entries, &dos::directory_entry::is_directory) ||
         complain("%s holds files, which unloading would delete", {source_directory()});
}

bool get_password(administrator_account& administrator) {
  // A variable that is set rules out the prompt, even when its value turns out to be no valid
  // password. If the prompt gives no line, the password is empty and goes through the same test.
  std::optional<std::string> password = dos::environment("QRX_PASSWORD");
  if (!password) {
    password =
        task::read_hidden_line(formatted("Password for %s: ", upper_case(administrator.name)));
  }
  administrator.password = password.value_or("");
  return is_valid_password(administrator.password) ||
         complain("give a password of 1 to %d characters, in QRX_PASSWORD or at the prompt",
                  {max_password});
}

// When the database could not be read or written, that is the cause, and not the reason that the
// services give for it.
bool complain_of_change(std::string_view what, const cs_fault_watch& watch) {
  if (saw_fault(watch)) return complain("%s; check the free space on the disk", {what});
  return complain("%s (reason %d)", {what, admin_error});
}

bool set_source_path(repository_session* session) {
  const cs_fault_watch watch;
  std::string path = source_directory();
  return global_parameter_op(session, admin_action::change, source_path_parameter, path) ||
         complain_of_change("cannot set SOURCEPATH", watch);
}

bool add_type(repository_session* session, const std::string& type, const std::string& loader) {
  // The loader is looked up first, so that a misspelt one gets a message with the names to choose
  // from instead of a bare reason number.
  if (find_record_by_type_name(session->admin.get(), "ORVALoader", loader) == 0) {
    std::string known;
    for (const dbkey record : list_records_of_type(session->admin.get(), "ORVALoader")) {
      // Each name brings its own leading space, which is why the message has none after "are".
      known += ' ' + read_record_key(session->admin.get(), record).value_or("");
    }
    return complain("there is no loader %s; the loaders are%s", {loader, known});
  }
  const cs_fault_watch watch;
  return add_file_type(session, type, loader) ||
         complain_of_change(formatted("cannot add the file type %s", type), watch);
}

// The causes are tried from the surest to the vaguest: a fault seen by the watch, then the status
// of the failed creation, then the settings. cs_status is shared, so this must run before any
// further database call.
std::string_view likely_cause(const cs_fault_watch& watch) {
  if (saw_fault(watch)) return "the free space on the disk";
  if (cs_status == cs_code::cannot_create) return "that their directories exist and can be written";
  return "the variables PAGESIZE, FILLFACTOR, LINKTUNE and BUFFERCOUNT";
}

// The repository is made under names that no program takes for one, and put in place once whole.
bool make_repository(const creation_options& options) {
  // This is asked before anything is made, because afterwards the directory exists either way and
  // nobody could tell whether this run made it. The plan is noted before the first change to the
  // disk.
  const bool makes_source = !dos::is_directory(source_directory());
  if (!note_plan(makes_source)) return false;
  if (makes_source && !dos::make_directory(source_directory())) {
    return complain("cannot make the directory %s", {source_directory()});
  }
  if (!make_component_directory()) return false;

  const cs_fault_watch watch;
  const std::string admin_file = unfinished_name(options.admin_name);
  // Both files get unfinished names, but the component's final name is passed along as well.
  if (!create_repository_files(
          admin_file, unfinished_name(component_database_path(options.component_name)),
          options.component_name, options.planned_records, options.administrator)) {
    return complain("cannot make %s and %s; check %s",
                    {cs_filename(options.admin_name), cs_filename(options.component_name),
                     likely_cause(watch)});
  }
  // Later steps can return early, and the session is then left to its owner. It is opened under
  // the unfinished name, since the final one doesn't exist yet.
  owned_session session = open_admin_repository(admin_file);
  if (!session) return complain("cannot open %s", {cs_filename(admin_file)});
  for (const auto& [type, loader] : options.file_types) {
    if (!add_type(session.get(), type, loader)) return false;
  }
  // The order matters: the source path needs the open session, and finish_run may come only after
  // a close that succeeded. The session is released into close_repository so that a failed write
  // is reported here and stops the run before the files are put in place.
  return set_source_path(session.get()) &&
         (close_repository(session.release()) ||
          complain("cannot write the repository; check the free space on the disk")) &&
         finish_run();
}

int create_main(const task::start_values& start) {
  std::optional<creation_options> options = parse_creation_options(start.command_line);
  if (!options) return EXIT_FAILURE;
  if (options->usage_only) {
    print_creation_usage();
    return EXIT_SUCCESS;
  }
  // What a run that died left is cleared first, so that it is not taken for the user's. The disk
  // is looked at again after the prompt, which can wait for long.
  const creation_paths paths = paths_of(*options);
  // The tests stop at the first failure. Names come first, so that nothing is cleared for a run
  // that cannot start, and the password comes last, so that nobody types one in vain.
  if (!check_names(*options) || !clear_unfinished_run(paths) || !check_nothing_is_lost(*options) ||
      !get_password(options->administrator)) {
    return EXIT_FAILURE;
  }

  // From here on the run changes the disk, so undo_run is handed over before begin_run. It must
  // stay in force until the run is either finished or undone.
  task::hold_interrupts(undo_run);
  const bool done =
      begin_run(paths) && check_nothing_is_lost(*options) && make_repository(*options);
  // This covers a failure at any of the three steps, also one in begin_run itself, and comes
  // before the interrupts are released.
  if (!done) undo_run();
  task::release_interrupts();
  return done ? EXIT_SUCCESS : EXIT_FAILURE;
}

}  // namespace
}  // namespace qrx

int main(int argc, char** argv) { return qrx::task::run(argc, argv, qrx::create_main); }
