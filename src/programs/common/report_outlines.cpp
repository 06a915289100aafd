/*
 * Prints two outline reports, one of unresolved objects and one of missing components, through one
 * shared path. A constant for each report ties a query to its title and to the line for an empty
 * result, and run_report_program receives a writer made from that constant. The writer prints the
 * banner, the body, a note on any shortfall and the end mark, in that order. A shortfall is
 * printed in the report and also returned, so that the caller can log it and set the exit status.
 */
#include "programs/common/report_outlines.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/stream.h"
#include "programs/common/report_program.h"
#include "query/inventory_queries.h"
#include "query/line_text.h"
#include "query/missing_components.h"
#include "support/kr_format.h"

namespace qrx {
namespace {

struct outline_report {
  query_outcome (*query)(cs_handle* db, outline_view view);
  std::string_view title_line;
  std::string_view empty_line;
};

constexpr outline_report unresolved_objects{
    query_unresolved_objects, "                  Unresolved Objects Report                  \n",
    "     No unresolved objects for this maintenance database.        \n"};

constexpr outline_report missing_components{
    query_missing_components, "                   Missing Components Report                  \n",
    "     No missing components for this maintenance database.        \n"};

constexpr outline_view every_line{display_mode::expanded, 100};

enum class banner_part { end = 0, head = 1 };

void write_report_banner(const report_request& request, const outline_report& report,
                         banner_part part) {
  constexpr std::size_t heading_width = 62;
  constexpr std::size_t report_width = 78;
  if (part == banner_part::end) {
    dos::write_text(request.stream, "\n\nEND OF REPORT.\n");
    return;
  }
  // The title brings its own newline, so the 62 blanks form a separate line beneath it.
  dos::write_text(request.stream,
                  formatted("\n\n%s%s\n", report.title_line, std::string(heading_width, ' ')));
  write_report_heading(request.stream, request.heading, "");
  dos::write_text(request.stream, std::string(report_width, '-') + "\n\n");
}

// False when a line could not be read, and stayed empty.
bool print_result_lines(const report_request& request, const query_result& result) {
  // An unreadable line is printed as a blank one and the loop goes on, so one bad record does not
  // cost the reader the lines after it.
  bool all_read = true;
  for (std::int32_t number = 0; number < visible_count(result); ++number) {
    const std::optional<line_text> line = format_result_line(request.db, result, number);
    dos::write_text(request.stream, line ? line->text + '\n' : "\n");
    all_read = all_read && line.has_value();
  }
  return all_read;
}

report_shortfall write_body(const report_request& request, const outline_report& report) {
  const query_outcome outcome = report.query(request.db, every_line);
  if (outcome.status == query_status::too_large) return "there is more than one report can list";
  // This case does not return: an empty result must still pass the test of `incomplete` below, or
  // a database that was only partly read would be reported as having nothing to list.
  if (outcome.status == query_status::nothing) dos::write_text(request.stream, report.empty_line);
  if (outcome.result && !print_result_lines(request, *outcome.result)) return database_unreadable;
  if (outcome.incomplete) return database_unreadable;
  return std::nullopt;
}

// The report is a template argument because report_program::write is a plain function pointer that
// takes only the request. Each instance is such a function, with its report fixed.
template <const outline_report& Report>
report_shortfall write_outline_report(const report_request& request) {
  write_report_banner(request, Report, banner_part::head);
  const report_shortfall shortfall = write_body(request, Report);
  if (shortfall) {
    dos::write_text(request.stream,
                    formatted("\n     This report is incomplete: %s.\n", *shortfall));
  }
  // Written after a shortfall too, so the end mark alone does not show that the report is
  // complete.
  write_report_banner(request, Report, banner_part::end);
  return shortfall;
}

}  // namespace

int unresolved_report_main(const task::start_values& start) {
  return run_report_program(
      start, {.name = "QRXUNRSL", .write = write_outline_report<unresolved_objects>});
}

int missing_report_main(const task::start_values& start) {
  return run_report_program(
      start, {.name = "QRXMISSC", .write = write_outline_report<missing_components>});
}

}  // namespace qrx
