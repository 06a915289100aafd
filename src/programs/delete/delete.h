// The delete program removes a loaded source file on behalf of a user. It logs the user in, makes
// sure that nobody has the file registered, and leaves the work to the unload program:
//
//   qrxdel -R repository -U user -P password [-L log] file
//
// All arguments are taken in upper case.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/task/start.h"

namespace qrx {

struct delete_options {
  std::string repository_name;
  std::string user;
  std::string password;
  std::string file_name;
  std::string tag;  // accepted, and without effect
  std::string log;  // receives the messages of both programs
};

// 0 when the unload program ran and succeeded, else 1.
int delete_main(const task::start_values& start);

// The first argument is the program's path. Nothing when an option lacks its value or a required
// one is missing; the usage then goes to the log file, if one was named.
std::optional<delete_options> parse_delete_options(std::span<const std::string> arguments);

// The command that unloads the file. Nothing when a value cannot be passed so that it arrives as
// one argument with its own meaning.
std::optional<std::string> unload_command(const delete_options& options,
                                          std::string_view development_path);

// False after a message. `caller` is what this program was started with.
bool delete_source_file(const delete_options& options, const task::start_values& caller);

}  // namespace qrx
