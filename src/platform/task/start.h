// Task start-up: from the host's `main` to a program's main function.
#pragma once

#include <cstdint>
#include <string>

namespace qrx::task {

// What a task is started with.
struct start_values {
  std::string program_path;  // the full DOS path of the running program
  std::string command_line;  // its arguments; see command_line.h
};

using main_function = int (*)(const start_values&);

// Runs `program` and returns its exit status. An argument that begins with '/' and holds another is
// a host path and is handed on in DOS form, so /srv/a.cbl is a file and /TYPE an option. An
// argument that no command line can carry is refused on standard error with status 1.
int run(int argc, char** argv, main_function program);

// The full DOS path of the running program.
std::string program_path();

// The platform's version word: major number in the low byte, minor in the high.
std::uint16_t platform_version();

}  // namespace qrx::task
