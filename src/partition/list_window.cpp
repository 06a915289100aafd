/*
 * Shows each area's file as a line of text and lets the user scroll and select. Scroll positions
 * are counted in lines and characters, and become pixels only in drawing and in reading the mouse.
 * update_extents has to run whenever the areas change, since it sets the limits that later
 * scrolling is clamped to. Every change of position ends in show_scroll_state, which sets both
 * bars and repaints. Clicks change the selection here, while arrow keys go out to press_key and
 * come back through move_selection.
 */
#include "partition/list_window.h"

#include <algorithm>
#include <cstdint>

#include "partition/commands.h"
#include "partition/layout.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/drawing.h"
#include "platform/gui/windows.h"

namespace qrx {
namespace {

constexpr int text_margin = 5;
constexpr int band_below_baseline = 3;
// Columns kept free behind a directory for its file's name; \AREA2.MDB takes 10 of them.
constexpr std::size_t room_for_file_name = 16;

// A longer list is shown to scale on its scroll bar.
constexpr int longest_vertical_range = 0x7FF0;
// Rounded down to a multiple of the character width: 32767 / 8 * 8 = 32760.
constexpr int longest_horizontal_range = INT16_MAX / character_width * character_width;

int line_count(const partdb_window_record& list) { return static_cast<int>(list.areas.size()); }

int lines_per_page(const partdb_window_record& list) {
  return gui::client_size(list.window).height / line_height;
}

int characters_per_page(const partdb_window_record& list) {
  return gui::client_size(list.window).width / character_width;
}

// The first area's file may have a name of any length.
int content_width(const area_list& areas) {
  std::size_t width = room_for_file_name;
  for (const area_node& area : areas) {
    width = std::max({width, area.directory.size() + room_for_file_name, area.file.size() + 1});
  }
  return static_cast<int>(width);
}

int vertical_range(const partdb_window_record& list) {
  return std::min(list.down.highest, longest_vertical_range);
}

int rescaled(int value, int from_range, int to_range) {
  if (from_range == 0) return 0;
  return static_cast<int>(std::int64_t{value} * to_range / from_range);
}

void show_scroll_state(partdb_window_record& list) {
  const int range = vertical_range(list);
  const int thumb = rescaled(list.down.position, list.down.highest, range);
  gui::set_scroll_bar(list.window, gui::axis::vertical, {thumb, range, lines_per_page(list)});
  gui::set_scroll_bar(list.window, gui::axis::horizontal,
                      {list.across.position, list.across.highest, characters_per_page(list)});
  gui::repaint(list.window);
}

void scroll_to(scroll_state& state, int position) {
  state.position = std::clamp(position, 0, state.highest);
}

void scroll(scroll_state& state, gui::scroll_action action, int page, int thumb_position) {
  using enum gui::scroll_action;
  // A thumb position is absolute, the other actions are steps from the current one. With a page of
  // 10, page_up at position 25 asks for 15; at position 4 it asks for -6, which scroll_to turns
  // into 0.
  const int distance = action == page_up || action == page_down ? page : 1;
  const int step = action == line_up || action == page_up ? -distance : distance;
  scroll_to(state, action == thumb ? thumb_position : state.position + step);
}

void on_vertical_scroll(partdb_window_record& list, const gui::event& what) {
  // Undoes the scaling of show_scroll_state, since the bar reports positions in its own range. The
  // result counts only when the thumb was moved.
  const int line = rescaled(what.position, vertical_range(list), list.down.highest);
  scroll(list.down, what.action, lines_per_page(list), line);
  show_scroll_state(list);
}

void on_horizontal_scroll(partdb_window_record& list, const gui::event& what) {
  scroll(list.across, what.action, characters_per_page(list), what.position);
  show_scroll_state(list);
}

void on_create(partdb_window_record& list, const gui::event& /*what*/) { update_extents(list); }

void on_quit(partdb_window_record& /*list*/, const gui::event& /*what*/) { end_program(); }

// Keys typed in the list act as if typed in the main window. Without that window's record the
// program ends.
void on_character(partdb_window_record& /*list*/, const gui::event& what) {
  if (partdb.document) return press_key(what.key);
  gui::note("Cannot get the std win infomation.");
  end_program();
}

void on_mouse_down(partdb_window_record& list, const gui::event& what) {
  if (list.areas.empty()) return gui::beep();
  const int line = what.where.y / line_height + list.down.position;
  if (line >= line_count(list)) return;
  list.selected_line = line == list.selected_line ? no_line : line;
  gui::repaint(list.window);
}

void draw_line(partdb_window_record& list, int line) {
  const int row = line - list.down.position;
  const gui::point baseline = {text_margin - list.across.position * character_width,
                               (row + 1) * line_height};
  const bool selected = line == list.selected_line;
  if (selected) {
    // Row 0 has its baseline at 16 and its band from 0 to 19; row 1 has its band from 19 to 35.
    // The bands adjoin, and the first one is taller so that no strip stays bare above it. The band
    // is drawn before the text, which would otherwise be covered.
    const int bottom = baseline.y + band_below_baseline;
    const int top = row == 0 ? 0 : bottom - line_height;
    gui::draw_inverted_band(list.window, {top, 0, bottom, gui::client_size(list.window).width});
  }
  gui::draw_text(list.window, baseline, list.areas[static_cast<std::size_t>(line)].file,
                 selected ? gui::ink::inverted : gui::ink::normal);
}

void on_update(partdb_window_record& list, const gui::event& /*what*/) {
  // Only rows that fit whole are drawn, as lines_per_page rounds down: a height of 100 holds 6
  // lines of 16.
  const int end = std::min(list.down.position + lines_per_page(list), line_count(list));
  for (int line = list.down.position; line < end; ++line) draw_line(list, line);
}

constexpr handler_slot slots[] = {
    {gui::event_kind::create, on_create},
    {gui::event_kind::quit, on_quit},
    {gui::event_kind::character, on_character},
    {gui::event_kind::horizontal_scroll, on_horizontal_scroll},
    {gui::event_kind::vertical_scroll, on_vertical_scroll},
    {gui::event_kind::mouse_down, on_mouse_down},
    {gui::event_kind::update, on_update},
};

}  // namespace

void partdb_list_event(gui::window* target, const gui::event& what) {
  dispatch(partdb.list, slots, target, what);
}

// Twelve areas on a page of five give a highest position of 7. The positions are clamped again
// after the limits, as a shorter path can leave the old one out of range. The list's window must
// exist, because its size is asked for.
void update_extents(partdb_window_record& list) {
  list.down.highest = std::max(line_count(list) - lines_per_page(list), 0);
  list.across.highest = std::clamp(content_width(list.areas) - characters_per_page(list), 0,
                                   longest_horizontal_range);
  scroll_to(list.down, list.down.position);
  scroll_to(list.across, list.across.position);
  show_scroll_state(list);
}

void scroll_towards(partdb_window_record& list, int line) {
  const int first = list.down.position;
  if (line < first) scroll_to(list.down, first - 1);
  if (line >= first + lines_per_page(list)) scroll_to(list.down, first + 1);
  show_scroll_state(list);
}

// Arrow keys do nothing without a selection, and they stop at the first and last line instead of
// wrapping round.
void move_selection(partdb_window_record& list, int step) {
  const int line = list.selected_line + step;
  if (list.selected_line == no_line || line < 0 || line >= line_count(list)) return;
  list.selected_line = line;
  scroll_towards(list, line);
}

}  // namespace qrx
