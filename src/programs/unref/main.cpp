// The unreferenced-components report: a box that lists what nothing in the portfolio uses.
#include <array>
#include <cstdio>
#include <optional>
#include <string_view>

#include "platform/dos/stream.h"
#include "platform/task/start.h"
#include "programs/common/report_program.h"
#include "programs/unref/scanners.h"
#include "repository/navigation.h"
#include "support/kr_format.h"

namespace qrx {
namespace {

// One scanner and the type name that selects it. The scanner writes its own rows and gives false
// when it had to stop early.
struct report_section {
  std::string_view component_type;  // the value of -T that asks for it
  bool (*scan)(cs_handle* db, std::FILE* stream);
};

// The order here is the order in the report. Two rows share "cob", so -T cob runs both the program
// and the copybook scan.
constexpr std::array<report_section, 5> sections{{
    {"BMSMap", report_unused_maps},
    {"BMSMapset", report_unused_mapsets},
    {"JCLProcedure", report_unexecuted_procedures},
    {"cob", report_uncalled_programs},
    {"cob", report_unincluded_copybooks},
}};

enum class frame_part { end = 0, head = 1 };

void write_report_frame(std::FILE* stream, const report_heading& heading, frame_part part) {
  if (part == frame_part::end) {
    dos::write_text(stream, "+------------------------------------------------------------+\n\n");
    return;
  }
  dos::write_text(stream,
                  "\n\n"
                  "+------------------------------------------------------------+\n"
                  "|               Unreferenced Components Report               |\n"
                  "|                                                            |\n");
  write_report_heading(stream, heading, "|");
  dos::write_text(stream,
                  "|============================================================|\n"
                  "|      Type                Object              SourceFile    |\n"
                  "|============================================================|\n");
}

// Gives the reason why the report is incomplete, or nothing when it is whole.
report_shortfall write_sections(const report_request& request) {
  const std::string_view wanted = request.component_type;
  // Taken before the first scan so that it covers the reads of every section.
  const read_watch watch;
  bool known_type = false;
  bool walked_all = true;
  for (const report_section& section : sections) {
    if (!wanted.empty() && wanted != section.component_type) continue;
    known_type = true;
    // A section that stops early does not end the loop, so the later ones are still written.
    if (!section.scan(request.db, request.stream)) walked_all = false;
  }
  // Reached only with a type that matched no section, since an empty one matches them all.
  if (!known_type) write_not_available_row(request.stream, wanted);

  // Tested before walked_all because a fault can be what stopped the section, and it is then the
  // better reason.
  if (saw_fault(watch)) return database_unreadable;
  if (!walked_all) return "a section ends at a component that is not stored whole";
  return std::nullopt;
}

report_shortfall write_unreferenced_report(const report_request& request) {
  write_report_frame(request.stream, request.heading, frame_part::head);
  const report_shortfall shortfall = write_sections(request);
  if (shortfall) {
    // Each row fills the 60 columns between the bars, here 4 blanks and 56 of text. The reason
    // gets a full stop, so it may have 55 characters before it pushes the right bar out; the one
    // from write_sections has 54.
    dos::write_text(request.stream,
                    formatted("|%60s|\n|    %-56s|\n|    %-56s|\n", "",
                              "This report is incomplete:", formatted("%s.", *shortfall)));
  }
  // Written after a shortfall too, so the box is closed either way.
  write_report_frame(request.stream, request.heading, frame_part::end);
  return shortfall;
}

int unreferenced_report_main(const task::start_values& start) {
  return run_report_program(start, {"QRXUNREF", type_option::taken, write_unreferenced_report});
}

}  // namespace
}  // namespace qrx

int main(int argc, char** argv) {
  return qrx::task::run(argc, argv, qrx::unreferenced_report_main);
}
