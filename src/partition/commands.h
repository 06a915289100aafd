// What the buttons and keys of the main window do.
#pragma once

namespace qrx {

// Also the buttons' ids, from left to right.
enum partdb_command : int {
  add_command = 1,
  change_command = 2,
  exit_command = 3,
  help_command = 4,
};

// Any other number is ignored.
void run_command(int command);

void press_key(int key);

// Ends the program if the user agrees.
void ask_to_exit();

// Answers the menu's one command with the exit question. No window has it as a handler.
void run_menu_command(int command);

}  // namespace qrx
