#include "platform/task/start.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/dos/drives.h"
#include "platform/dos/host_names.h"
#include "platform/task/command_line.h"

namespace qrx::task {
namespace {

// Were one of them closed, an area file could take its number and receive the program's messages.
void occupy_standard_descriptors() {
  for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(descriptor, F_GETFD) < 0) ::open("/dev/null", O_RDONLY);
  }
}

[[noreturn]] void end_for_lack_of_memory() {
  std::fputs("ERROR insufficient memory -- aborting program\n", stderr);
  std::fflush(nullptr);
  std::_Exit(EXIT_FAILURE);
}

std::string in_dos_form(std::string_view argument) {
  const bool is_host_path =
      argument.starts_with('/') && argument.find('/', 1) != std::string_view::npos;
  return is_host_path ? dos::from_host_path(argument) : std::string(argument);
}

}  // namespace

int run(int argc, char** argv, main_function program) {
  occupy_standard_descriptors();
  std::set_new_handler(end_for_lack_of_memory);
  // A limit on the size of files is to be a write error, like a full disk.
  std::signal(SIGXFSZ, SIG_IGN);

  start_values values{.program_path = program_path()};
  for (int i = 1; i < argc; ++i) {
    const auto quoted = quote_argument(in_dos_form(argv[i]));
    if (!quoted) {
      // Its text is left out, for it may be a password.
      std::fprintf(stderr, "%s: argument %d needs quoting but holds both ' and \"\n", argv[0], i);
      return EXIT_FAILURE;
    }
    if (i > 1) values.command_line += ' ';
    values.command_line += *quoted;
  }
  return program(values);
}

std::string program_path() {
  const auto host_path = dos::real_path("/proc/self/exe");
  return host_path ? dos::from_host_path(*host_path) : std::string();
}

std::uint16_t platform_version() {
  constexpr std::uint16_t major_number = 3;
  constexpr std::uint16_t minor_number = 10;
  return minor_number << 8 | major_number;
}

}  // namespace qrx::task
