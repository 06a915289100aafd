// A program's arguments, its name and its directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/task/start.h"

namespace qrx {

// The program's path, then the arguments of its command line.
std::vector<std::string> split_command_line(const task::start_values& start);

// The directory with its final separator. A bare name is looked for along PATH.
std::optional<std::string> find_exe_directory(std::string_view program_path);

// The name without its directory and without a final ".exe".
std::string get_exe_basename(std::string_view program_path);

}  // namespace qrx
