/*
 * Starts programs in a child process and collects what they print and how they end.
 * `start_program` joins the child's two outputs to one pipe and returns at once with the process
 * and the reading end; `wait_for` empties and closes that end, then collects the exit. Each
 * started program should be waited for once, since that call gives up both the descriptor and the
 * process.
 */
#include "testing/programs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace qrx::testing {
namespace {

constexpr int could_not_start = 127;

void abort_on_findings(const char* variable) {
  const char* given = std::getenv(variable);
  // The option goes last, because a sanitizer lets a later setting override an earlier one.
  const std::string options = std::string(given != nullptr ? given : "") + ":abort_on_error=1";
  ::setenv(variable, options.c_str(), 1);
}

// Whatever the test runner ignores, the program starts as it would from a terminal.
void prepare_child(int output, const run_options& options) {
  ::dup2(::open("/dev/null", O_RDONLY | O_CLOEXEC), STDIN_FILENO);
  ::dup2(output, STDOUT_FILENO);
  ::dup2(output, STDERR_FILENO);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGALRM, SIGXFSZ}) {
    // An ignored signal stays ignored across `execv`, so the default has to be put back here.
    std::signal(signal, SIG_DFL);
  }
  if (options.file_size_limit) {
    // With the hard limit set as well, an ordinary program cannot raise its own limit again.
    const rlimit limit{*options.file_size_limit, *options.file_size_limit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  abort_on_findings("ASAN_OPTIONS");
  abort_on_findings("UBSAN_OPTIONS");
  ::alarm(options.seconds);
}

[[noreturn]] void become(std::vector<std::string> command) {
  // A name with a '/' in it stands as it is.
  if (command[0].find('/') == std::string::npos) command[0] = bin_directory() / command[0];
  std::vector<char*> arguments;
  // These pointers lead into `command`, which must stay unchanged until `execv`.
  for (std::string& word : command) arguments.push_back(word.data());
  arguments.push_back(nullptr);
  ::execv(arguments[0], arguments.data());
  std::perror(arguments[0]);
  // Leaves without running the exit handlers that the child has copied from the test runner.
  std::_Exit(could_not_start);
}

std::string read_to_end(int descriptor) {
  std::string text;
  std::array<char, 4096> buffer;
  for (;;) {
    const ssize_t count = ::read(descriptor, buffer.data(), buffer.size());
    if (count > 0) {
      text.append(buffer.data(), static_cast<std::size_t>(count));
    } else if (count == 0 || errno != EINTR) {
      return text;
    }
  }
}

}  // namespace

std::filesystem::path bin_directory() { return QRX_BIN_DIR; }

started_program start_program(const std::vector<std::string>& command, const run_options& options) {
  std::array<int, 2> pipe_ends{};
  // Both ends close by themselves on `execv`. The copies made by `dup2` don't, so the reader meets
  // the end once the program's own outputs are closed.
  const pid_t process = ::pipe2(pipe_ends.data(), O_CLOEXEC) == 0 ? ::fork() : -1;
  if (process < 0) {
    // Going on would hand the caller the process number -1, which to `kill` means everyone.
    std::perror("cannot start a program");
    std::abort();
  }
  if (process == 0) {
    prepare_child(pipe_ends[1], options);
    become(command);
  }
  ::close(pipe_ends[1]);
  return {process, pipe_ends[0]};
}

run_result wait_for(const started_program& program) {
  // Reading comes before waiting: a program that fills the pipe would block, and never exit, if
  // nobody read.
  run_result result{.output = read_to_end(program.output)};
  ::close(program.output);
  int status = 0;
  while (::waitpid(program.process, &status, 0) < 0) {
    if (errno == EINTR) continue;
    ADD_FAILURE() << "process " << program.process << " cannot be waited for";
    return result;
  }
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

run_result run_program(const std::vector<std::string>& command, const run_options& options) {
  return wait_for(start_program(command, options));
}

}  // namespace qrx::testing
