// Starting other programs, which the system does only through a temporary build script.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/task/start.h"

namespace qrx {

enum class launch_result {
  done = 0,
  failed = 1,     // a program could not be started or did not exit with 0
  no_script = 2,  // the script could not be written in the current directory, and nothing ran
};

// Runs the commands in order, in the current directory, and waits for each. No shell is involved: a
// program gets exactly the arguments that `task::split_arguments` finds, so build them with
// `task::quote_argument`. `caller` is what the running program was started with.
//
// Fails when a program could not be started or did not exit with 0; the later ones still run. None
// runs when a command holds a line end, or when the script cannot be written (`no_script`).
launch_result run_commands(const std::vector<std::string>& commands,
                           const task::start_values& caller);

std::string get_unload_program_name();
std::string get_extract_program_name();
std::string get_relink_program_name();

struct windows_version {
  std::uint16_t version = 0;  // see `task::platform_version`
  std::uint16_t reserved = 0;
};

windows_version get_windows_version();

}  // namespace qrx
