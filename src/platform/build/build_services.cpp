#include "platform/build/build_services.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/build/process.h"
#include "platform/dos/paths.h"
#include "platform/dos/stream.h"
#include "platform/task/command_line.h"
#include "platform/task/yield.h"

namespace qrx {

struct build_script {
  struct target {
    std::string name;
    std::vector<std::string> commands;
  };

  bool goes_on_after_failure = false;
  std::vector<target> targets;
};

namespace {

struct build_state {
  std::string caller_path;  // empty while none is saved
} state;

std::string unescaped(std::string_view text) {
  std::string plain;
  for (; !text.empty(); text.remove_prefix(1)) {
    if (!text.starts_with("^$") && !text.starts_with("^#")) plain += text.front();
  }
  return plain;
}

// False for a line that has no place in a script.
bool add_line(build_script& script, std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  const std::size_t indent = line.find_first_not_of(" \t");
  if (indent == std::string_view::npos) return true;

  if (indent > 0) {
    if (script.targets.empty()) return false;
    line.remove_prefix(indent);
    if (line.starts_with(no_shell_mark)) line.remove_prefix(no_shell_mark.size());
    script.targets.back().commands.push_back(unescaped(line));
  } else if (line == ".Ignore") {
    script.goes_on_after_failure = true;
  } else if (line.ends_with(':')) {
    script.targets.push_back({.name = std::string(line.substr(0, line.size() - 1))});
  } else {
    return false;
  }
  return true;
}

bool run_command(std::string_view command) {
  const std::vector<std::string> words = task::split_arguments(command);
  if (words.empty()) return true;
  const std::string caller = state.caller_path.empty() ? task::program_path() : state.caller_path;
  const auto program = task::find_program(words.front(), dos::directory_prefix(caller));
  return program && task::run_to_end(*program, std::span(words).subspan(1)) == 0;
}

}  // namespace

void RIVSSAVEWINMAINPARAMS(const task::start_values& caller) {
  state.caller_path = caller.program_path;
}

void RIVSUNSAVEWINMAINPARAMS() { state.caller_path.clear(); }

void RIVSCLOSEBUILDSCRIPT(build_script* script) { delete script; }

owned_build_script RIVSREADBUILDSCRIPT(std::string_view file, std::int32_t /*options*/,
                                       std::string_view /*macros*/) {
  const dos::stream stream = dos::open_stream(file, dos::stream_mode::read);
  if (!stream) return nullptr;
  owned_build_script script(new build_script);
  while (const auto line = dos::read_text_line(stream.get())) {
    if (!add_line(*script, *line)) return nullptr;
  }
  if (std::ferror(stream.get()) != 0) return nullptr;
  return script;
}

bool RIVSBUILD(std::string_view target, const build_script& script) {
  const auto found = std::ranges::find(script.targets, target, &build_script::target::name);
  if (found == script.targets.end()) return false;
  bool built = true;
  for (const std::string& command : found->commands) {
    Yield();  // an interrupted build starts nothing more
    if (run_command(command)) continue;
    built = false;
    if (!script.goes_on_after_failure) break;
  }
  return built;
}

}  // namespace qrx
