/*
 * Takes a report program from its command line to its exit status, and supplies the date and
 * heading that reports print. Control runs from run_report_program through run, which settles
 * messages, log, options and report file, to write_report, which opens the repository, fills in
 * the request and calls the program's own writer. The report file has to be open before the
 * repository, because a repository that does not open is reported in that file.
 */
#include "programs/common/report_program.h"

#include <array>
#include <cstddef>
#include <map>
#include <utility>
#include <vector>

#include "loader/command_line.h"
#include "loader/messages.h"
#include "platform/dos/journal.h"
#include "platform/dos/stream.h"
#include "platform/task/yield.h"
#include "repository/session.h"
#include "support/kr_format.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

constexpr std::size_t max_user_name = 40;

struct report_options {
  std::string log_file;
  std::string report_file;
  report_request request;
};

// Even a command line that is refused may name the log in which to say so. Empty for none.
std::string find_log_file(const std::vector<std::string>& arguments) {
  // The bound leaves out a trailing -L that has no value. Each position is tried, not just every
  // second one, since the line may be malformed. The first -L wins here, whereas parse_options
  // lets a later one replace it.
  for (std::size_t index = 1; index + 1 < arguments.size(); ++index) {
    if (equal_ignoring_case(arguments[index], "-L")) return arguments[index + 1];
  }
  return {};
}

bool parse_options(const std::vector<std::string>& arguments, type_option type,
                   report_options& options) {
  report_heading& heading = options.request.heading;
  std::map<std::string, std::string*> values{{"-L", &options.log_file},
                                             {"-O", &options.report_file},
                                             {"-R", &heading.repository},
                                             {"-U", &heading.user}};
  if (type == type_option::taken) values["-T"] = &options.request.component_type;

  // The program's path comes first, so complete pairs make an odd count: the path with -L x -O y
  // is 5 arguments, and 5 / 2 gives 2 pairs. An even count means that a value is lacking, and more
  // pairs than known options means that one is repeated.
  if (arguments.size() % 2 == 0 || arguments.size() / 2 > values.size()) return false;
  for (std::size_t index = 1; index < arguments.size(); index += 2) {
    const auto option = values.find(upper_case(arguments[index]));
    if (option == values.end()) return false;
    *option->second = arguments[index + 1];
  }
  // The heading pads its value to 40 columns, so a longer name would push the right edge out of
  // line.
  heading.user = heading.user.substr(0, max_user_name);
  return true;
}

bool write_report(const report_program& program, report_options& options, dos::stream file) {
  report_request& request = options.request;
  const owned_session session = open_repository(request.heading.repository);
  if (!session) {
    dos::write_text(file.get(), "\nRepository open failure.\n");
    if (const std::string& why = dos::journal_refusal(); !why.empty()) {
      dos::write_text(file.get(), why + "\n");
    }
    return false;
  }
  request.db = session->components.get();
  request.stream = file.get();
  request.heading.date = format_report_date(std::time(nullptr));
  if (request.heading.user.empty()) request.heading.user = session->user_name;

  report_shortfall shortfall = program.write(request);
  // The stream is released so that it is closed here and the result can be seen. A failed close
  // replaces any shortfall that the writer returned.
  if (!dos::close_stream(file.release())) shortfall = "it could not be written to its end";
  if (shortfall) {
    kr_msg_out({.log_file = options.log_file}, message::report_incomplete, severity::error,
               {options.report_file, *shortfall});
  }
  return !shortfall;
}

bool run(const std::vector<std::string>& arguments, const report_program& program) {
  if (!load_program_messages(arguments.front())) return false;
  report_options options{.log_file = find_log_file(arguments)};
  // Without a log the run ends before a report file is opened.
  if (options.log_file.empty()) return false;

  dos::stream file;
  if (parse_options(arguments, program.type, options)) {
    file = dos::open_stream(options.report_file, dos::stream_mode::write);
  }
  // The stream is empty both when the options were refused and when the report file could not be
  // opened, so both cases end in the usage message.
  if (!file) {
    kr_msg_out({.log_file = options.log_file}, message::usage, severity::information,
               {program.name});
    return false;
  }
  return write_report(program, options, std::move(file));
}

}  // namespace

int run_report_program(const task::start_values& start, const report_program& program) {
  const bool complete = run(split_command_line(start), program);
  Yield();
  return complete ? 0 : 1;
}

std::string format_report_date(std::time_t time) {
  constexpr std::array weekdays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  const std::tm* local = std::localtime(&time);
  if (local == nullptr) return {};
  // Hours 0 to 23 become a 12-hour clock: 0 gives 11 % 12 + 1 = 12, and 14 gives 25 % 12 + 1 = 2.
  // tm_mon counts from 0, hence the 1 added, and tm_year counts from 1900, so 105 is printed as
  // 05.
  return formatted("%s  %d-%d-%02d %d:%02d%s", weekdays[static_cast<std::size_t>(local->tm_wday)],
                   local->tm_mon + 1, local->tm_mday, local->tm_year % 100,
                   (local->tm_hour + 11) % 12 + 1, local->tm_min,
                   local->tm_hour < 12 ? "am" : "pm");
}

void write_report_heading(std::FILE* stream, const report_heading& heading, std::string_view edge) {
  // Captions take 15 columns and values 40, so the right edges line up as long as no value is
  // longer.
  const auto write_line = [&](std::string_view caption, std::string_view value) {
    dos::write_text(stream, formatted("%s    %-15s%-40s %s\n", edge, caption, value, edge));
  };
  write_line("Generated on:", heading.date);
  write_line("By user:", heading.user);
  write_line("For the MDB:", heading.repository);
}

}  // namespace qrx
