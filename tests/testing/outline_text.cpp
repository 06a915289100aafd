/*
 * Turns a query's result into text that a test can compare as a whole. The overloads lead to one
 * another: a tree is first finished into an outcome, an outcome with a result goes on to the
 * lines, and one without gives a fixed word.
 */
#include "testing/outline_text.h"

#include <cstdint>
#include <optional>

#include "query/line_text.h"

namespace qrx::testing {

std::string outline_text(cs_handle* db, const query_result& result) {
  std::string text = "\n";
  for (std::int32_t number = 0; number < visible_count(result); ++number) {
    const line_text line = format_result_line(db, result, number).value_or(line_text{"(no text)"});
    text += line.text + (line.state == line_state::visible_marked ? " *\n" : "\n");
  }
  return text;
}

std::string outline_text(cs_handle* db, const query_outcome& outcome) {
  switch (outcome.status) {
    case query_status::nothing:
      return "(nothing)";
    case query_status::too_large:
      return "(too large)";
    case query_status::unreadable:
      return "(unreadable)";
    case query_status::gave_up:
      return "(gave up)";
    case query_status::found:
      break;
  }
  // Only `found` gets here, so the result is not touched for the other outcomes.
  return outline_text(db, *outcome.result) + (outcome.incomplete ? "(incomplete)\n" : "");
}

std::string outline_text(cs_handle* db, result_tree& tree) {
  return outline_text(db, finish_query(db, tree, {}, {.view = outline_view{}}));
}

// The parameter has a name and so is an lvalue, which picks the overload above and not this one
// again.
std::string outline_text(cs_handle* db, result_tree&& tree) { return outline_text(db, tree); }

}  // namespace qrx::testing
