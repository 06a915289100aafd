/*
 * Deletes a loaded source file by checking the request against the repository and then running the
 * unload program. delete_main turns the command line into delete_options, and delete_source_file
 * takes these through authorize, unload_command and run_commands, stopping at the first step that
 * yields nothing. An empty optional means refusal on this path, while an empty string inside one
 * is a valid value. The messages go to the log that the options name.
 */
#include "programs/delete/delete.h"

#include <algorithm>
#include <vector>

#include "loader/command_line.h"
#include "loader/messages.h"
#include "platform/dos/drives.h"
#include "platform/dos/paths.h"
#include "platform/task/command_line.h"
#include "platform/task/yield.h"
#include "programs/common/loaded_files.h"
#include "repository/launch.h"
#include "repository/login.h"
#include "repository/source_files.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

// Ties an option's letter to the member that takes its value, so read_arguments needs no branch
// for each option.
struct option_letter {
  char letter;
  std::string delete_options::*value;
};

constexpr option_letter option_letters[] = {
    {'L', &delete_options::log},
    {'P', &delete_options::password},
    {'R', &delete_options::repository_name},
    {'T', &delete_options::tag},
    {'U', &delete_options::user},
};

bool is_option(std::string_view argument) {
  return argument.starts_with('-') || argument.starts_with('/');
}

// False when the last option lacks its value. An unknown option is passed over with its value.
bool read_arguments(std::span<const std::string> arguments, delete_options& options) {
  for (std::size_t at = 1; at < arguments.size(); ++at) {
    const std::string argument = upper_case(arguments[at]);
    if (!is_option(argument)) {
      // A later file name replaces an earlier one, so the last one counts.
      options.file_name = argument;
      continue;
    }
    // Steps on to the value and takes it whatever it looks like: in "-P -X" the password is -X.
    if (++at == arguments.size()) return false;
    // Only the character after the mark counts, so -R and /REPO both choose repository_name. For a
    // lone dash, argument[1] is the terminating null of the string, which matches no letter.
    const auto* option = std::ranges::find(option_letters, argument[1], &option_letter::letter);
    if (option != std::end(option_letters)) options.*option->value = upper_case(arguments[at]);
  }
  return true;
}

void report(const delete_options& options, message number, severity level,
            format_arguments arguments = {}) {
  kr_msg_out({.log_file = options.log}, number, level, arguments);
}

// Returns false only after a message, so authorize adds none of its own.
bool may_be_deleted(const repository_session* session, const delete_options& options) {
  // The last of '\', '/' and ':' ends the directory, as in the unload and the loaders.
  const std::string_view name = dos::base_name(options.file_name);
  const std::optional<loaded_file> file = find_loaded_file(session->components.get(), name);
  if (!file) {
    report(options, message::not_loaded, severity::error, {name});
    return false;
  }
  // The registration is looked up under the name as given and then under the key of the loaded
  // file, in case the two differ. A holder found under either blocks the deletion.
  std::optional<owner_and_state> holder = get_source_owner_and_state(session, name);
  if (!holder) holder = get_source_owner_and_state(session, file->key);
  if (holder) {
    report(options, message::file_registered, severity::error, {name, holder->user, holder->state});
  }
  return !holder;
}

// The user's development directory, if the user may delete the file. The repository is closed again
// before the unload program changes it.
std::optional<std::string> authorize(const delete_options& options) {
  // Declared before the repository is opened, so that the watch already stands while the login and
  // may_be_deleted read the database.
  const cs_fault_watch faults;
  const owned_session session = open_repository(options.repository_name);
  if (!session) {
    report(options, message::no_repository, severity::fatal);
    report_journal_refusal(severity::fatal, {.log_file = options.log});
    return std::nullopt;
  }
  if (!login_user(session.get(), options.user, options.password)) {
    report(options, message::login_refused, severity::error);
    return std::nullopt;
  }
  if (!may_be_deleted(session.get(), options)) return std::nullopt;
  // A registration that could not be read must not pass for none.
  if (saw_fault(faults)) {
    report(options, message::database_fault, severity::fatal, {options.file_name});
    return std::nullopt;
  }
  // A missing parameter becomes an empty path and not an empty optional, which delete_source_file
  // would take for a refusal.
  return get_parameter(session.get(), development_path_parameter).value_or("");
}

}  // namespace

int delete_main(const task::start_values& start) {
  // The messages are loaded first because parse_delete_options may already have to log the usage.
  load_program_messages(start.program_path);
  const std::optional<delete_options> options = parse_delete_options(split_command_line(start));
  const bool deleted = options && delete_source_file(*options, start);
  Yield();
  return deleted ? 0 : 1;
}

std::optional<delete_options> parse_delete_options(std::span<const std::string> arguments) {
  delete_options options;
  if (read_arguments(arguments, options) && !options.repository_name.empty() &&
      !options.user.empty() && !options.password.empty() && !options.file_name.empty()) {
    return options;
  }
  if (!options.log.empty()) report(options, message::usage, severity::information, {"QRXDEL"});
  return std::nullopt;
}

std::optional<std::string> unload_command(const delete_options& options,
                                          std::string_view development_path) {
  // The unload program would expand a wildcard, and take a leading dash for an option.
  std::string name(dos::base_name(options.file_name));
  if (dos::has_wildcard(name)) return std::nullopt;
  // Joined to the current directory, a name such as -OLD begins with a dot and no longer reads as
  // an option.
  if (is_option(name)) name = dos::join_path(".", name);

  const auto file = task::quote_argument(name);
  const auto directory = task::quote_argument(development_path);
  const auto log = task::quote_argument(options.log);
  const auto repository = task::quote_argument(options.repository_name);
  // One value that cannot be quoted is enough to give up the whole command; delete_source_file
  // then logs that an argument cannot be passed.
  if (!file || !directory || !log || !repository) return std::nullopt;
  const std::string program = get_unload_program_name();
  // Without a log the -L pair is left out altogether, so that the option is not passed with an
  // empty value. In both commands -U carries the development directory, whereas on this program's
  // own command line it names the user.
  if (options.log.empty()) {
    return formatted("%s %s -T \"NOTAG\" -U %s -R %s", program, *file, *directory, *repository);
  }
  return formatted("%s %s -T \"NOTAG\" -U %s -L %s -R %s", program, *file, *directory, *log,
                   *repository);
}

bool delete_source_file(const delete_options& options, const task::start_values& caller) {
  const std::optional<std::string> development_path = authorize(options);
  if (!development_path) return false;
  const std::optional<std::string> command = unload_command(options, *development_path);
  if (!command) {
    report(options, message::cannot_pass_argument, severity::error, {options.file_name});
    return false;
  }
  // By now authorize has returned and its session is gone, so the unload program does not meet a
  // repository that this program still holds open.
  const launch_result result = run_commands({*command}, caller);
  if (result == launch_result::done) return true;
  if (result == launch_result::no_script) {
    report(options, message::no_build_script, severity::error,
           {get_unload_program_name(), dos::current_directory()});
  } else {
    report(options, message::unload_failed, severity::error, {get_unload_program_name()});
  }
  return false;
}

}  // namespace qrx
