/*
 * Runs one command and, unless the launch is reported as done, notes a refusal under the program's
 * title.
 */
#include "partition/executive.h"

#include <string>

#include "partition/program.h"
#include "partition/refusal.h"
#include "repository/launch.h"

namespace qrx {
namespace {

bool start_titled(std::string_view title, std::string_view command) {
  return run_commands({std::string(command)}, partdb.started_with) == launch_result::done ||
         refuse("Unable to run %s.", title);
}

}  // namespace

bool start_executive(std::string_view command) {
  return start_titled("Vantrel Executive", command);
}

bool start_install_executive(std::string_view command) {
  // Without a blank find_first_of gives npos, and substr then keeps the whole command.
  return start_titled("Install Executive", command.substr(0, command.find_first_of(" \t\n\r")));
}

}  // namespace qrx
