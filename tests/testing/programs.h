// Running the built programs as a user would, in the working directory.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qrx::testing {

// Where the programs and their message file are.
std::filesystem::path bin_directory();

struct run_options {
  std::optional<std::uint64_t> file_size_limit;  // no file grows beyond it, as on a full disk
  unsigned seconds = 120;                        // then SIGALRM ends the program
};

struct run_result {
  int status = -1;     // the exit status; -1 when a signal ended the program
  int signal = 0;      // that signal
  std::string output;  // standard output and standard error
};

struct started_program {
  pid_t process = -1;
  int output = -1;
};

// The command's first word names a program in `bin_directory`, or is a host path. A sanitizer's
// finding ends the program with SIGABRT, so that it cannot pass for an exit status of 1.
started_program start_program(const std::vector<std::string>& command,
                              const run_options& options = {});
run_result wait_for(const started_program& program);
run_result run_program(const std::vector<std::string>& command, const run_options& options = {});

}  // namespace qrx::testing
