// Finding a program and running it as a process of the host.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qrx::task {

// The host path of an executable file. NAME and NAME.EXE each find either. A name without a
// directory is looked for in `first_directory`, then in the current directory and on PATH.
std::optional<std::string> find_program(std::string_view name, std::string_view first_directory);

// Runs it in the current directory and gives its exit status. Nothing when it could not be started
// or was ended by a signal.
std::optional<int> run_to_end(const std::string& host_path, std::span<const std::string> arguments);

}  // namespace qrx::task
