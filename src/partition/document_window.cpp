/*
 * Builds the main window and passes its events on. On creation the areas are read first, then the
 * list window and the buttons are made; the first step that fails marks the start as failed and
 * closes the window. Keys and buttons go on to the command functions, and a request to close or
 * quit leads to the exit question. The size stored in the window's record, not the current one, is
 * what the parts are laid out and drawn from.
 */
#include "partition/document_window.h"

#include "partition/area_chain.h"
#include "partition/commands.h"
#include "partition/layout.h"
#include "partition/list_window.h"
#include "partition/program.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/drawing.h"
#include "platform/gui/windows.h"
#include "support/kr_format.h"

namespace qrx {
namespace {

// The command serves as the control's id and also, counted from 1, as its place in the row. The
// name appears only in the note about a failure.
struct button {
  partdb_command command;
  std::string_view text;
  std::string_view name;
};

constexpr button buttons[] = {
    {add_command, "&Add", "ADD_BUTTON"},
    {change_command, "&Change", "CHANGE_BUTTON"},
    {exit_command, "&Exit", "EXIT_BUTTON"},
    {help_command, "&Help", "HELP_BUTTON"},
};

bool create_list(partdb_window_record& document) {
  const gui::rectangle place = list_place(size_of(document.place));
  // The record is made before the window, so that it is there when the list window's first events
  // are dispatched to it.
  partdb.list = make_zone<partdb_window_record>(document.areas, place);
  if (gui::create_child_window(document.window, place, partdb_list_event) != nullptr) return true;
  gui::fatal_note("Can't create instListWin.");
  return false;
}

bool create_buttons(partdb_window_record& document) {
  for (const button& each : buttons) {
    const gui::rectangle place = button_place(size_of(document.place), each.command);
    if (!gui::create_button(document.window, each.command, each.text, place)) {
      gui::note(formatted("Internal Error: Unable to create control %s.", each.name));
      return false;
    }
  }
  return true;
}

void on_create(partdb_window_record& document, const gui::event& /*what*/) {
  // The order matters: each step runs only if the one before it succeeded, and the list's record
  // is built on the areas just read.
  if (read_area_list(document.areas) && create_list(document) && create_buttons(document)) return;
  partdb.start_failed = true;
  gui::close_window(document.window);
}

// Nothing is closed here, so the window stays if the user declines.
void on_close(partdb_window_record& /*document*/, const gui::event& /*what*/) { ask_to_exit(); }

void on_character(partdb_window_record& /*document*/, const gui::event& what) {
  press_key(what.key);
}

void on_control(partdb_window_record& /*document*/, const gui::event& what) {
  run_command(what.id);
}

// The window keeps the size that its parts were laid out for.
void on_size(partdb_window_record& document, const gui::event& /*what*/) {
  gui::move_window(document.window, document.place);
  gui::repaint(document.window);
}

void on_update(partdb_window_record& document, const gui::event& /*what*/) {
  constexpr std::string_view title = "***   List of Areas   ***";
  constexpr int descent = 3;
  const gui::extent client = size_of(document.place);
  const gui::rectangle box =
      title_place(list_place(client), gui::screen_metrics().scroll_bar_width);
  const gui::point baseline = {(box.left + box.right - gui::text_width(document.window, title)) / 2,
                               box.bottom - ((size_of(box).height - line_height) / 2 + descent)};

  gui::draw_frame(document.window, gui::rectangle_at({0, 0}, client));
  gui::draw_frame(document.window, box);
  gui::draw_text(document.window, baseline, title);
}

constexpr handler_slot slots[] = {
    {gui::event_kind::create, on_create},   {gui::event_kind::close, on_close},
    {gui::event_kind::quit, on_close},      {gui::event_kind::character, on_character},
    {gui::event_kind::control, on_control}, {gui::event_kind::size, on_size},
    {gui::event_kind::update, on_update},
};

}  // namespace

void partdb_doc_event(gui::window* target, const gui::event& what) {
  dispatch(partdb.document, slots, target, what);
}

int text_line_height(const gui::window* target) {
  const gui::font_metrics font = gui::window_font(target);
  return font.ascent + font.descent + font.leading;
}

}  // namespace qrx
