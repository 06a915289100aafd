// The GUI kit: the event loop, windows and their scroll bars.
//
// The headers of this folder are all that a program sees of the kit. The library `gui` implements
// them with FLTK; tests link another implementation, which needs no display.
#pragma once

#include <span>
#include <string_view>

#include "platform/gui/events.h"
#include "platform/gui/resources.h"

namespace qrx::gui {

// All that it refers to must last as long as `run`.
struct application {
  std::string_view name;
  std::string_view title;  // heads its notes and its help
  std::span<const help_topic> help;
  event_handler task_handler;
};

// Creates the task window, which is never shown, and dispatches events until that is closed or no
// other window is left. False, with the reason on standard error, when there is no display.
bool run(const application& program);

window* task_window();

struct metrics {
  extent screen;         // the middle of a large screen, or all of a small one
  int frame_width;       // of a document window
  int scroll_bar_width;  // with the line on either side of it
};

metrics screen_metrics();

// `client` is the client area: on the screen for a document window, in its parent's for a child.
// The border and the two scroll bars of a child lie outside it. Null when there is no such window
// to be had, or its handler closed it at once.
window* create_document_window(std::string_view title, const rectangle& client,
                               const menu_resource& menu, event_handler handler);
window* create_child_window(window* parent, const rectangle& client, event_handler handler);

// The button sends `control` events to its parent, and goes with it.
bool create_button(window* parent, int id, std::string_view text, const rectangle& place);

// The window and its children vanish; with the task window, all do. They get `destroy` only when no
// handler is running any more, and until then it is harmless to use them. Null is ignored.
void close_window(window* target);

// For document windows and dialogs. The one in front also gets the keyboard.
void move_window(window* target, const rectangle& client);
void bring_to_front(window* target);

extent client_size(const window* target);

// Asks for an `update` event.
void repaint(window* target);

enum class axis { horizontal, vertical };

// The thumb travels from 0 to `highest`, and moves only when the program says so.
struct scroll_bar {
  int position = 0;
  int highest = 0;
  int page = 0;
};

void set_scroll_bar(window* child, axis direction, const scroll_bar& bar);

// Until the program next waits for the user.
void show_wait_cursor();

void beep();

}  // namespace qrx::gui
