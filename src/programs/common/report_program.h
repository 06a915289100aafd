// What the three report programs share: options, files, session and exit status.
//
//   PROGRAM -L log -O report [-R repository] [-U user] [-T type]
//
// A report only reads the repository, and takes neither the writer lock nor the in-use mark.
#pragma once

#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "engine/cs_types.h"
#include "platform/task/start.h"

namespace qrx {

struct report_heading {
  std::string date;
  std::string user;
  std::string repository = "admin";
};

struct report_request {
  cs_handle* db = nullptr;  // the component database
  std::FILE* stream = nullptr;
  report_heading heading;
  std::string component_type;  // from -T
};

// Why a report is incomplete, as a clause; nothing when it is complete.
using report_shortfall = std::optional<std::string_view>;

inline constexpr std::string_view database_unreadable = "part of the database could not be read";

enum class type_option { refused, taken };

struct report_program {
  std::string_view name;
  type_option type = type_option::refused;

  // Writes the report from head to end, and says in it when it is incomplete. It need not look for
  // failed writes.
  report_shortfall (*write)(const report_request& request) = nullptr;
};

// The exit status is 0 when the whole report is written, even if it lists nothing, and otherwise 1.
// The log then says why, unless no log was named or the repository could not be opened; the latter
// is said in the report.
int run_report_program(const task::start_values& start, const report_program& program);

// The local time, as in "Tue  3-8-94 2:05pm".
std::string format_report_date(std::time_t time);

// The three lines of the heading, each with `edge` at both ends.
void write_report_heading(std::FILE* stream, const report_heading& heading, std::string_view edge);

}  // namespace qrx
