// qrxsample [-R repository]: stores the sample payroll portfolio in a repository.

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

#include "engine/cs_records.h"
#include "engine/cs_status.h"
#include "loader/command_line.h"
#include "loader/load_session.h"
#include "loader/messages.h"
#include "platform/dos/stream.h"
#include "platform/task/start.h"
#include "qrxsample/payroll.h"
#include "repository/admin_model.h"
#include "repository/admin_records.h"
#include "repository/component_model.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

constexpr std::pair<std::string_view, std::string_view> file_types[] = {
    {"COBOL", "QRXCOB"}, {"COPY", "QRXCOB"}, {"JCL", "QRXJCL"}, {"BMS", "QRXBMS"}};

// The load session and the record operations leave this cause to the program to give.
constexpr std::string_view database_fault =
    "the database could not be read or written: its disk may be full, or one of its files damaged";

// Above every message's severity.
constexpr auto quiet = static_cast<severity>(static_cast<int>(severity::fatal) + 1);

int refuse(std::string_view reason) {
  dos::write_text(stderr, formatted("qrxsample: %s\n", reason));
  return 1;
}

// The sample's names would mix with those of such files.
bool holds_sample_types(cs_handle* db) {
  return std::ranges::any_of(file_types, [&](const auto& row) {
    return cs_find(db, component_schema.FileType, row.first) != 0;
  });
}

// The unload program finds a file's handler through its type.
bool register_file_types(repository_session& session) {
  for (const auto& [type, loader] : file_types) {
    const bool known = cs_find(session.admin.get(), admin_schema.FileTypeTdx, type) != 0;
    if (!known && !add_file_type(&session, type, loader)) return false;
  }
  return true;
}

// The sample goes in whole or not at all. Its records are the program's own, so a failure is the
// database's, and each record that could not be stored afterwards would only repeat it: the run
// gives one message for all.
bool store_whole(repository_session* session) {
  const severity threshold = std::exchange(message_threshold, quiet);
  const severity worst = std::exchange(kr_max_severity, severity::none);
  bool stored = begin_whole_step(session);
  if (stored) portfolio::store_payroll(session->components.get());
  stored = stored && kr_max_severity < severity::warning;
  stored = end_whole_step(session, stored ? unit_ending::keep : unit_ending::take_back);
  message_threshold = threshold;
  kr_max_severity = std::max(worst, kr_max_severity);
  return stored;
}

int sample_main(const task::start_values& start) {
  const auto arguments = split_command_line(start);
  const bool names_repository = arguments.size() == 3 && equal_ignoring_case(arguments[1], "-R");
  if (arguments.size() != 1 && !names_repository) return refuse("usage: qrxsample [-R repository]");

  load_program_messages(start.program_path);
  const cs_fault_watch faults;
  load_session session = open_load_session(names_repository ? arguments[2] : get_repository_name());
  if (!session) return saw_fault(faults) ? refuse(database_fault) : 1;
  cs_handle* db = session->components.get();

  if (holds_sample_types(db)) {
    return refuse("this repository holds COBOL, JCL or BMS files; make a new one for the sample");
  }
  if (!register_file_types(*session)) {
    return refuse(saw_fault(faults) ? database_fault : "the file types could not be registered");
  }
  if (!store_whole(session.get())) {
    close_load_session(session.release());
    return refuse(saw_fault(faults)
                      ? database_fault
                      : "the sample could not be stored whole, and nothing of it was");
  }
  if (!close_load_session(session.release())) return refuse(database_fault);
  log_printf("Stored the sample payroll portfolio.\n");
  return 0;
}

}  // namespace
}  // namespace qrx

int main(int argc, char** argv) { return qrx::task::run(argc, argv, qrx::sample_main); }
