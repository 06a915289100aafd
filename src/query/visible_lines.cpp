#include "query/visible_lines.h"

#include <unordered_set>

#include "repository/component_model.h"
#include "repository/navigation.h"

namespace qrx {
namespace {

constexpr std::int32_t indent_without_focus = 2 * indent_step;

std::int32_t focus_indent(cs_handle* db, dbkey focus, const query_result& result) {
  if (focus == 0) return indent_without_focus;
  const dbkey_list instances = related(db, focus, component_schema.hasInstances);
  std::unordered_set<dbkey> sought(instances.begin(), instances.end());
  if (sought.empty()) sought.insert(focus);
  for (const result_line_item& item : result.items) {
    if (item.kind == line_kind::object && sought.contains(item.line.object)) {
      return item.line.indent;
    }
  }
  return 0;
}

// Whether a visible line comes after the item before any line that is indented by less than
// `least`.
bool visible_line_follows(const query_result& result, std::size_t item, std::int32_t least) {
  for (std::size_t next = item + 1; next < result.items.size(); ++next) {
    if (result.items[next].line.indent < least) break;
    if (is_visible(result.items[next])) return true;
  }
  return false;
}

// The line before a run is visible, so nothing further back need be looked at.
bool run_begins_with_placeholder(const query_result& result, std::size_t first_hidden) {
  const std::int32_t indent = result.items[first_hidden].line.indent;
  if (indent == 0) return true;
  if (first_hidden > 0 && result.items[first_hidden - 1].line.indent >= indent) return true;
  return visible_line_follows(result, first_hidden, indent);
}

}  // namespace

bool set_initial_line_states(cs_handle* db, dbkey focus, query_result& result, outline_view view) {
  const bool above_limit = line_count(result) > static_cast<std::int16_t>(2 * view.limit);
  const bool collapse = above_limit && view.mode == display_mode::collapsed;
  const std::int32_t deepest = collapse ? focus_indent(db, focus, result) + indent_step : 0;
  for (result_line_item& item : result.items) {
    const bool hide = collapse && item.line.indent > deepest;
    item.line.state = hide ? line_state::hidden : line_state::visible;
  }
  count_visible_lines(result);
  return above_limit;
}

std::int32_t count_visible_lines(query_result& result) {
  result.visible_items.clear();
  bool in_hidden_run = false;
  std::int32_t level = 0;  // a line of the run that is indented by less gets a placeholder
  for (std::size_t index = 0; index < result.items.size(); ++index) {
    const result_line_item& item = result.items[index];
    bool numbered = true;
    if (is_visible(item)) {
      in_hidden_run = false;
    } else if (!in_hidden_run) {
      in_hidden_run = true;
      numbered = run_begins_with_placeholder(result, index);
      level = item.line.indent - (numbered ? 0 : indent_step);
    } else {
      numbered = item.line.indent < level;
      if (numbered) level = item.line.indent;
    }
    if (numbered) result.visible_items.push_back(static_cast<std::int32_t>(index));
  }
  return visible_count(result);
}

std::int32_t find_visible_line_item(const query_result& result, std::int32_t visible_line) {
  if (visible_line < 0 || visible_line >= visible_count(result)) return -1;
  return result.visible_items[static_cast<std::size_t>(visible_line)];
}

bool has_visible_descendant(const query_result& result, std::size_t item) {
  return visible_line_follows(result, item, result.items[item].line.indent + 1);
}

}  // namespace qrx
