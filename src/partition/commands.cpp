/*
 * Turns button ids and key presses into the main window's actions, through one table that both
 * run_command and press_key search. Arrow keys and Enter are settled before the table: they move
 * the selection, or choose between adding and changing by whether a line is selected. While one of
 * the dialogs is open, asking for it again only raises its window. Leaving from here goes through
 * a question.
 */
#include "partition/commands.h"

#include "partition/dialogs.h"
#include "partition/list_window.h"
#include "partition/program.h"
#include "partition/resources.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/windows.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

void open_add_dialog() {
  if (partdb.add_dialog != nullptr) return gui::bring_to_front(partdb.add_dialog);
  if (gui::open_dialog(add_area_dialog, cbAddArea) == nullptr) {
    gui::note(internal_error("Unable to open add area dialog."));
  }
}

// A line must be selected before the dialog opens, because begin_change takes the selection over
// and uses it as an index into the areas.
void open_change_dialog() {
  if (partdb.change_dialog != nullptr) return gui::bring_to_front(partdb.change_dialog);
  if (partdb.list->selected_line == no_line) return gui::note("Please select area to be changed.");
  if (gui::open_dialog(change_area_dialog, cbChangeArea) == nullptr) {
    gui::note(internal_error("Unable to open change area dialog."));
  }
}

void show_main_help() { gui::show_help(main_window_help); }

struct command_entry {
  partdb_command command;
  char letter;  // gives the command together with Alt
  void (*run)();
};

constexpr command_entry commands[] = {
    {add_command, 'A', open_add_dialog},
    {change_command, 'C', open_change_dialog},
    {exit_command, 'E', ask_to_exit},
    {help_command, 'H', show_main_help},
};

}  // namespace

void run_command(int command) {
  for (const command_entry& entry : commands) {
    if (entry.command == command) entry.run();
  }
}

void press_key(int key) {
  partdb_window_record& list = *partdb.list;
  if (key == gui::key_up) return move_selection(list, -1);
  if (key == gui::key_down) return move_selection(list, 1);
  if (key == gui::key_enter || key == gui::key_line_feed) {
    return run_command(list.selected_line == no_line ? add_command : change_command);
  }
  for (const command_entry& entry : commands) {
    // Both cases of the letter are tried, so Alt+A and Alt+a do the same, whatever Shift or Caps
    // Lock add.
    if (key == gui::with_alt(entry.letter) || key == gui::with_alt(to_lower(entry.letter))) {
      entry.run();
    }
  }
}

void ask_to_exit() {
  if (gui::ask("Exit Partition Database?", "Ok", "Cancel")) end_program();
}

void run_menu_command(int command) {
  if (command == exit_menu_command) ask_to_exit();
}

}  // namespace qrx
