/*
 * Drives the dialogs from the events that the kit sends them. Accepting an addition or a change
 * runs a flow on the typed directory: a refusal leaves the dialog open, while success refreshes
 * the list and returns to the main window. Pointers in partdb record these dialogs and the copy
 * dialog while they are open. The question about a missing directory is modal instead, and its
 * answer travels through a variable that its handler shares with ask_to_create.
 */
#include "partition/dialogs.h"

#include <utility>

#include "partition/area_flows.h"
#include "partition/commands.h"
#include "partition/list_window.h"
#include "partition/program.h"
#include "partition/resources.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/windows.h"
#include "support/kr_format.h"

namespace qrx {
namespace {

struct {
  std::string directory;
  bool create = false;
} creation_question;

bool is_press(const gui::event& what, int control) {
  return what.kind == gui::event_kind::control && what.id == control;
}

bool is_dismissal(const gui::event& what, int control) {
  return what.kind == gui::event_kind::close || is_press(what, control);
}

// The pointer is cleared before the window is closed, so code that runs during the closing already
// finds no open dialog.
void close_dialog(gui::window*& dialog) { gui::close_window(std::exchange(dialog, nullptr)); }

void return_to_main_window(gui::window*& dialog) {
  close_dialog(dialog);
  if (partdb.document) gui::bring_to_front(partdb.document->window);
}

using area_flow = bool (*)(partdb_window_record& list, std::string_view directory);

// Runs the flow on what was typed. After a refusal the user can go on typing.
bool run_flow(gui::window* dialog, area_flow flow, std::string_view nothing_typed) {
  const std::string typed = gui::edit_text(dialog, area_path);
  if (typed.empty()) {
    gui::note(nothing_typed);
  } else if (flow(*partdb.list, typed)) {
    update_extents(*partdb.list);
    return true;
  }
  // The caret goes behind the last typed character: after D:\MDB it stands at 6.
  gui::set_caret(dialog, area_path, typed.size());
  return false;
}

void accept_addition(gui::window* dialog) {
  if (!run_flow(dialog, add_area, "Please specify the area path to add in.")) return;
  scroll_towards(*partdb.list, static_cast<int>(partdb.list->areas.size()) - 1);
  return_to_main_window(partdb.add_dialog);
}

void begin_change(gui::window* dialog) {
  partdb_window_record& list = *partdb.list;
  partdb.change_dialog = dialog;
  list.changing_line = std::exchange(list.selected_line, no_line);
  gui::repaint(list.window);
  const area_node& area = list.areas[static_cast<std::size_t>(list.changing_line)];
  gui::set_control_text(dialog, area_old_path, area.directory);
  gui::set_caret(dialog, area_path, 0);
}

// Runs after success and on cancelling, but not after a refusal, as the next try still needs
// changing_line.
void end_change() {
  partdb.list->changing_line = no_line;
  return_to_main_window(partdb.change_dialog);
}

void accept_change(gui::window* dialog) {
  if (run_flow(dialog, change_area, "Please specify the area path to change to.")) end_change();
}

}  // namespace

void cbAddArea(gui::window* dialog, const gui::event& what) {
  if (what.kind == gui::event_kind::create) {
    partdb.add_dialog = dialog;
    gui::set_caret(dialog, area_path, 0);
  }
  if (is_press(what, area_accept)) accept_addition(dialog);
  if (is_dismissal(what, area_cancel)) return_to_main_window(partdb.add_dialog);
  if (is_press(what, area_help)) gui::show_help(add_area_help);
}

void cbChangeArea(gui::window* dialog, const gui::event& what) {
  if (what.kind == gui::event_kind::create) begin_change(dialog);
  if (is_press(what, area_accept)) accept_change(dialog);
  if (is_dismissal(what, area_cancel)) end_change();
  if (is_press(what, area_help)) gui::show_help(change_area_help);
}

void cbCrtDir(gui::window* dialog, const gui::event& what) {
  if (what.kind == gui::event_kind::create) {
    gui::set_control_text(dialog, create_directory_name, creation_question.directory);
  }
  // The answer is stored before the window closes, because ask_to_create reads it once the modal
  // dialog has returned.
  if (is_press(what, create_ok)) creation_question.create = true;
  if (is_press(what, create_ok) || is_dismissal(what, create_change_dir)) gui::close_window(dialog);
  if (is_press(what, create_exit)) ask_to_exit();
}

void cbCopyFile(gui::window* dialog, const gui::event& what) {
  if (what.kind == gui::event_kind::create) partdb.copy_dialog = dialog;
  if (is_dismissal(what, copy_finished)) close_dialog(partdb.copy_dialog);
}

bool ask_to_create(std::string_view directory) {
  // The answer starts as no, so dismissing the dialog or failing to open it creates nothing,
  // whatever was answered the last time.
  creation_question = {.directory = std::string(directory), .create = false};
  if (!gui::run_modal_dialog(create_directory_dialog, cbCrtDir)) {
    gui::note(internal_error("Unable to open crt_dir dialog."));
  }
  return creation_question.create;
}

std::string internal_error(std::string_view what) {
  return formatted("XVT Internal Error: %s", what);
}

}  // namespace qrx
