#include "programs/common/loader_program.h"

#include "engine/cs_database.h"
#include "loader/command_line.h"
#include "loader/input_driver.h"
#include "loader/messages.h"
#include "platform/dos/file.h"
#include "platform/dos/paths.h"
#include "platform/task/yield.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

constexpr int link_growth = 25;

bool process_watched(file_routine process_file, std::string_view file_name) {
  const cs_fault_watch watch;
  const file_outcome outcome = process_file(file_name);
  if (saw_fault(watch)) kr_msg_log(message::database_fault, severity::fatal, {file_name});
  return outcome == file_outcome::done && !is_failure_severity(kr_max_severity);
}

}  // namespace

int run_loader_program(const task::start_values& start, const loader_program& program) {
  const std::optional<input_spec> inputs = parse_loader_options(split_command_line(start));
  if (!inputs) return 1;
  // A program that changes the repository has no run that only reads: it would do its work.
  if (loader_options.syntax_only && !program.has_syntax_run) {
    kr_msg_log(message::refused_option, severity::information, {"-S"});
    return 1;
  }
  cs_setparam(CS_LINKTUNE, link_growth);
  cs_setparam(CS_DIRECT, 1);

  const dos::mapping_keeper keeper;  // the repository is opened anew for each input file
  bool all_done = true;
  const driver_result result =
      process_input_files(input_mode::call_back, inputs, [&](std::string_view file_name) {
        all_done = process_watched(program.process_file, file_name) && all_done;
        return true;
      });
  if (program.yields_at_end) Yield();
  return all_done && result == driver_result::done ? 0 : 1;
}

std::string source_file_name(std::string_view file_name) {
  // Whichever of '\', '/' and ':' comes last ends the directory, as in the input driver and qrxdel.
  return upper_case(dos::base_name(file_name));
}

}  // namespace qrx
