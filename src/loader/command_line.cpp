/*
 * Takes a program's path and command line apart into its arguments, its directory and its bare
 * name.
 */
#include "loader/command_line.h"

#include "platform/dos/paths.h"
#include "platform/task/command_line.h"
#include "support/kr_files.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

constexpr std::string_view program_extension = ".exe";

}  // namespace

std::vector<std::string> split_command_line(const task::start_values& start) {
  std::vector<std::string> arguments = task::split_arguments(start.command_line);
  arguments.insert(arguments.begin(), start.program_path);
  return arguments;
}

std::optional<std::string> find_exe_directory(std::string_view program_path) {
  const std::string_view directory = dos::directory_prefix(program_path);
  // A prefix of one character is treated like none, and the whole path is then looked for along
  // PATH.
  if (directory.size() > 1) return std::string(directory);
  std::string name(program_path);
  // A name with a dot anywhere is searched as it stands: "load" becomes "load.exe", "load.com"
  // stays.
  if (name.find('.') == std::string::npos) name += program_extension;
  return kr_find_dir_on_path(name, "PATH", final_separator::added);
}

std::string get_exe_basename(std::string_view program_path) {
  std::string_view name = dos::base_name(program_path);
  if (program_path.size() > program_extension.size() &&
      lower_case(name).ends_with(program_extension)) {
    name.remove_suffix(program_extension.size());
  }
  return std::string(name);
}

}  // namespace qrx
