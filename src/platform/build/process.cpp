#include "platform/build/process.h"

#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <sstream>
#include <vector>

#include "platform/dos/directory.h"
#include "platform/dos/drives.h"
#include "platform/dos/environment.h"
#include "platform/dos/paths.h"

namespace qrx::task {
namespace {

// NAME for NAME.EXE, and the other way round.
std::string other_spelling(const std::string& path) {
  const std::string extension = ".EXE";
  if (path.size() > extension.size()) {
    const std::size_t end = path.size() - extension.size();
    if (::strcasecmp(&path[end], extension.c_str()) == 0) return path.substr(0, end);
  }
  return path + extension;
}

std::optional<std::string> executable_at(const std::string& path) {
  for (const std::string& spelling : {path, other_spelling(path)}) {
    std::optional<std::string> host_path = dos::to_host_path(spelling);
    if (host_path && dos::is_file(spelling) && ::access(host_path->c_str(), X_OK) == 0) {
      return host_path;
    }
  }
  return std::nullopt;
}

std::optional<pid_t> start_process(const std::string& host_path,
                                   std::span<const std::string> arguments) {
  std::vector<std::string> words{host_path};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  const std::optional<std::string> directory = dos::to_host_path(dos::current_directory());
  posix_spawn_file_actions_t actions;
  if (!directory || ::posix_spawn_file_actions_init(&actions) != 0) return std::nullopt;
  pid_t process = 0;
  const bool started =
      ::posix_spawn_file_actions_addchdir_np(&actions, directory->c_str()) == 0 &&
      ::posix_spawn(&process, host_path.c_str(), &actions, nullptr, argv.data(), environ) == 0;
  ::posix_spawn_file_actions_destroy(&actions);
  if (!started) return std::nullopt;
  return process;
}

}  // namespace

std::optional<std::string> find_program(std::string_view name, std::string_view first_directory) {
  if (!dos::directory_prefix(name).empty()) return executable_at(std::string(name));

  std::vector<std::string> directories{std::string(first_directory), dos::current_directory()};
  std::istringstream path(dos::environment("PATH").value_or(""));
  for (std::string entry; std::getline(path, entry, ';');) directories.push_back(entry);
  for (const std::string& directory : directories) {
    if (auto program = executable_at(dos::join_path(directory, name))) return program;
  }
  return std::nullopt;
}

std::optional<int> run_to_end(const std::string& host_path,
                              std::span<const std::string> arguments) {
  std::fflush(nullptr);  // what was written so far comes before what the program writes
  const std::optional<pid_t> process = start_process(host_path, arguments);
  if (!process) return std::nullopt;
  int status = 0;
  while (::waitpid(*process, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (!WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

}  // namespace qrx::task
