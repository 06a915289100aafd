/*
 * Runs commands by writing them as the lines of one target into a temporary build script and
 * having the build services carry it out. The script's name is kept in `state`, which the ordinary
 * cleanup and the interrupt routine share. Interrupts are therefore held before the script is
 * created and released only after it is removed.
 */
#include "repository/launch.h"

#include <algorithm>

#include "platform/build/build_services.h"
#include "platform/dos/directory.h"
#include "platform/dos/paths.h"
#include "platform/dos/stream.h"
#include "platform/task/yield.h"
#include "support/kr_error.h"
#include "support/kr_files.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

constexpr std::string_view build_target = "TARGET";
constexpr std::int32_t build_options = 148;
constexpr std::string_view build_macros = "MEMORY_MODEL=LARGE";

// The script that is on the disk. It can hold a password, so a signal must not leave it there.
struct launch_state {
  std::string script_name;
} state;

// Clearing the name makes a second call harmless, and a call before any script exists does
// nothing.
void remove_script() {
  if (!state.script_name.empty()) dos::remove_file(state.script_name);
  state.script_name.clear();
}

bool exists(std::string_view path) { return dos::is_file(path) || dos::is_directory(path); }

// Creating comes before looking, so two programs never get the same file.
dos::stream create_script() {
  // A taken name leads to the next number: with SCRIPT0.BLD and SCRIPT1.BLD present, the third
  // pass makes SCRIPT2.BLD. If creation fails although nothing has that name, another number would
  // not help, so the loop gives up.
  for (int number = 0;; ++number) {
    const std::string name = formatted("SCRIPT%d.BLD", number);
    if (dos::stream script = dos::open_stream(name, dos::stream_mode::create_private)) {
      state.script_name = name;
      return script;
    }
    if (!exists(name)) {
      print_console("Unable to open temporary file %s\n", {name});
      return nullptr;
    }
  }
}

// Each command becomes one line of the script, so a line end inside it would start a line of its
// own.
bool fits_one_line(const std::string& command) {
  return std::ranges::none_of(command, [](char c) { return c == '\n' || c == '\r' || c == '\0'; });
}

// In a build script '$' begins a macro and '#' a comment, and a '^' before them makes them plain
// characters: "RUN A$B #1" becomes "RUN A^$B ^#1".
std::string escaped(std::string_view command) {
  std::string text;
  for (const char c : command) {
    if (c == '$' || c == '#') text += '^';
    text += c;
  }
  return text;
}

// Looks for the first word without its directory, and adds ".exe" when that has no dot:
// "C:\BIN\TOOL /X" is sought on PATH as "TOOL.exe".
bool is_program_on_path(std::string_view command) {
  std::string program(dos::base_name(text_before(command, ' ')));
  if (!text_after(program, '.')) program += ".exe";
  return kr_find_dir_on_path(program, "PATH", final_separator::added).has_value();
}

bool write_script(const std::vector<std::string>& commands) {
  dos::stream script = create_script();
  if (!script) return false;
  // `.Ignore` makes the build go on to the next command after one that fails.
  std::string text = formatted(".Ignore\n%s:\n", build_target);
  for (const std::string& command : commands) {
    const std::string line = escaped(command);
    // The reader takes one "(NoShell)" off a line, so a command that begins with one keeps it only
    // behind another.
    const bool no_shell =
        is_program_on_path(line) || trim_start(line, " \t").starts_with(no_shell_mark);
    text += formatted("     %s%s\n", no_shell ? no_shell_mark : "", line);
  }
  // The script must be closed before the builder reads it, and a failed close counts as a failed
  // write, since part of the text may not have reached the disk.
  return dos::write_text(script.get(), text) && dos::close_stream(script.release());
}

// The saved start values are released on both outcomes, so the two calls stay paired even when the
// script cannot be read. In that case nothing is built and the result is false.
bool build_script_file(const task::start_values& caller) {
  RIVSSAVEWINMAINPARAMS(caller);
  bool built = false;
  if (const auto script = RIVSREADBUILDSCRIPT(state.script_name, build_options, build_macros)) {
    built = RIVSBUILD(build_target, *script);
    Yield();
  }
  RIVSUNSAVEWINMAINPARAMS();
  return built;
}

}  // namespace

launch_result run_commands(const std::vector<std::string>& commands,
                           const task::start_values& caller) {
  // All commands are tested before anything is written, so one unfit command keeps the others from
  // running too.
  if (!std::ranges::all_of(commands, fits_one_line)) return launch_result::failed;
  task::hold_interrupts(remove_script);
  const bool written = write_script(commands);
  const bool built = written && build_script_file(caller);
  // Needed after a failed write as well, because the file may have been created by then.
  remove_script();
  task::release_interrupts();
  if (!written) return launch_result::no_script;
  return built ? launch_result::done : launch_result::failed;
}

std::string get_unload_program_name() { return "QRXUNLD.EXE"; }
std::string get_extract_program_name() { return "QRXXTRCT.EXE"; }
std::string get_relink_program_name() { return "QRXRELNK.EXE"; }

windows_version get_windows_version() { return {.version = task::platform_version()}; }

}  // namespace qrx
