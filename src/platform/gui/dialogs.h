// Dialogs, notes, questions and the help viewer. Every text is shown as it stands.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/gui/events.h"
#include "platform/gui/resources.h"

namespace qrx::gui {

// In a dialog, Enter presses the default button and Esc asks to close it.
//
// A modeless dialog; null when it cannot be opened.
window* open_dialog(const dialog_resource& resource, event_handler handler);

// Returns once the dialog is closed; false when it cannot be opened.
bool run_modal_dialog(const dialog_resource& resource, event_handler handler);

// Gets the dialog on the screen ahead of long work.
void show_now(window* dialog);

// Gives the dialog's handler a `control` event.
void send_control(window* dialog, int id);

// The text of an edit control.
std::string edit_text(const window* dialog, int id);

// Of an edit or a text control.
void set_control_text(window* dialog, int id, std::string_view text);

// Gives an edit control the focus, with the caret before the character at `position`.
void set_caret(window* dialog, int id, std::size_t position);

// These wait for the user. A fatal note is one that the program is about to end with.
void note(std::string_view text);
void fatal_note(std::string_view text);

// True for the first button, which is the default.
bool ask(std::string_view question, std::string_view first, std::string_view second);

// Shows one of the application's topics in the help window, which is modeless.
void show_help(int topic);

}  // namespace qrx::gui
