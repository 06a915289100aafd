/*
 * Changes which lines of an outline are shown. The items form one flat list in which a line's
 * descendants are the deeper-indented items that follow it, so the operations walk forward from an
 * item until the indent or an already visible line ends the run. A visible line number is first
 * turned into an item index. Operations that can alter what is shown finish by recounting the
 * visible lines, since later lookups by number depend on that.
 */
#include "query/browsing.h"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "query/visible_lines.h"

namespace qrx {
namespace {

std::optional<std::size_t> item_index(const query_result& result, std::int32_t visible_line) {
  const std::int32_t index = find_visible_line_item(result, visible_line);
  // The negative answer must be caught before the cast, which would turn it into a huge index.
  if (index < 0) return std::nullopt;
  return static_cast<std::size_t>(index);
}

std::span<result_line_item> items_after(query_result& result, std::size_t index) {
  // For the last item this is an empty span, so the loops over it need no test of their own.
  return std::span(result.items).subspan(index + 1);
}

// A label stays in view as the handle for opening it again. With indents 0, 2, 4, 2, 0, collapsing
// the first item hides the next three and stops at the last; collapsing the second hides only the
// third. Marks on these lines are lost with their old states.
void collapse_item(query_result& result, std::size_t index) {
  result_line_item& item = result.items[index];
  item.line.state = item.kind == line_kind::label ? line_state::visible : line_state::hidden;
  for (result_line_item& next : items_after(result, index)) {
    if (next.line.indent <= item.line.indent) break;
    next.line.state = line_state::hidden;
  }
}

void show_below_label(query_result& result, std::size_t label) {
  for (result_line_item& next : items_after(result, label)) {
    const std::int32_t deeper = next.line.indent - result.items[label].line.indent;
    if (is_visible(next) || deeper <= 0) break;
    // Deeper lines are passed over and not taken as the end, because a line that belongs to the
    // two levels may follow them.
    if (deeper <= 2 * indent_step) next.line.state = line_state::visible;
  }
}

void show_rest_of_run(query_result& result, std::size_t first_object) {
  for (result_line_item& next : items_after(result, first_object)) {
    const std::int32_t deeper = next.line.indent - result.items[first_object].line.indent;
    // Objects of the run stand at the first object's indent and their labels one step below.
    // Anything deeper stays hidden, and a label less than one step deeper belongs to a line
    // further up and ends the run.
    const std::int32_t shown_depth = next.kind == line_kind::object ? 0 : indent_step;
    if (is_visible(next) || deeper < shown_depth) break;
    if (deeper == shown_depth) next.line.state = line_state::visible;
  }
}

bool is_marked(const result_line& line) {
  return line.state == line_state::hidden_marked || line.state == line_state::visible_marked;
}

// For each item, whether one of the lines at its indent under its parent is marked.
std::vector<bool> lines_in_marked_groups(const query_result& result) {
  struct open_group {
    std::int32_t indent;
    std::size_t first_item;
  };
  std::vector<open_group> open;
  std::vector<std::size_t> first_of_group;
  std::vector<bool> marked(result.items.size());
  for (std::size_t index = 0; index < result.items.size(); ++index) {
    const result_line& line = result.items[index].line;
    while (!open.empty() && open.back().indent > line.indent) open.pop_back();
    // After the pops, the top group is at this indent or at a shallower one. Only in the second
    // case does the line start a group.
    if (open.empty() || open.back().indent < line.indent) open.push_back({line.indent, index});
    first_of_group.push_back(open.back().first_item);
    // The mark is noted on the group's first item. With indents 0, 2, 2, 0 and a mark on the third
    // item, it lands on the second, and the pass below then sets the second and third.
    if (is_marked(line)) marked[open.back().first_item] = true;
  }
  for (std::size_t index = 0; index < marked.size(); ++index) {
    // Overwriting in place works because a group's first item refers to itself and comes before
    // the others.
    marked[index] = marked[first_of_group[index]];
  }
  return marked;
}

void hide_marked_lines(query_result& result) {
  for (std::size_t index = 0; index < result.items.size(); ++index) {
    // Collapsing also clears the marks below the line, so a marked line under another marked one
    // is not collapsed again.
    if (result.items[index].line.state == line_state::visible_marked) collapse_item(result, index);
  }
}

void hide_unmarked_lines(query_result& result) {
  // Worked out before the loop, which clears the marks that it depends on.
  const std::vector<bool> in_marked_group = lines_in_marked_groups(result);
  for (std::size_t index = 0; index < result.items.size(); ++index) {
    line_state& state = result.items[index].line.state;
    if (state == line_state::visible_marked) {
      state = line_state::visible;
    } else if (state == line_state::visible && in_marked_group[index]) {
      // This hides marked lines further down as well. They are hidden by the time the loop reaches
      // them, so neither branch brings them back.
      collapse_item(result, index);
    }
  }
}

}  // namespace

// No recount is needed, as the state only moves between the two visible ones. A placeholder gives
// true, because the line exists, but stays as it is.
bool toggle_line_mark(query_result& result, std::int32_t visible_line) {
  const std::optional<std::size_t> index = item_index(result, visible_line);
  if (!index) return false;
  result_line_item& item = result.items[*index];
  if (is_visible(item)) {
    item.line.state = is_marked(item.line) ? line_state::visible : line_state::visible_marked;
  }
  return true;
}

bool collapse_line(query_result& result, std::int32_t visible_line) {
  const std::optional<std::size_t> index = item_index(result, visible_line);
  if (!index) return false;
  collapse_item(result, *index);
  count_visible_lines(result);
  return true;
}

bool expand_line(query_result& result, std::int32_t visible_line) {
  const std::optional<std::size_t> index = item_index(result, visible_line);
  if (!index) return false;
  result_line_item& item = result.items[*index];
  if (item.kind == line_kind::label) {
    show_below_label(result, *index);
  } else if (!is_visible(item)) {
    // Shows only what follows the placeholder's first object; that object itself becomes visible
    // below. An object line already in view takes neither branch and just loses its mark.
    show_rest_of_run(result, *index);
  }
  item.line.state = line_state::visible;
  count_visible_lines(result);
  return true;
}

void hide_lines_by_mark(query_result& result, lines_to_hide which) {
  if (which == lines_to_hide::marked) hide_marked_lines(result);
  if (which == lines_to_hide::unmarked) hide_unmarked_lines(result);
  count_visible_lines(result);
}

void show_all_lines(query_result& result) {
  for (result_line_item& item : result.items) item.line.state = line_state::visible;
  count_visible_lines(result);
}

bool is_line_expanded(const query_result& result, std::int32_t visible_line) {
  const std::optional<std::size_t> index = item_index(result, visible_line);
  // A placeholder has a visible line number although its item is hidden, hence the second test.
  if (!index || !is_visible(result.items[*index])) return false;
  return result.items[*index].kind == line_kind::object || has_visible_descendant(result, *index);
}

bool is_label_line(const query_result& result, std::int32_t visible_line) {
  const std::optional<std::size_t> index = item_index(result, visible_line);
  return index && result.items[*index].kind == line_kind::label;
}

// Not the opposite of is_line_expanded: for a placeholder or a number without a line, both give
// false.
bool can_expand_line(const query_result& result, std::int32_t visible_line) {
  const std::optional<std::size_t> index = item_index(result, visible_line);
  if (!index || result.items[*index].kind != line_kind::label) return false;
  return !has_visible_descendant(result, *index);
}

}  // namespace qrx
