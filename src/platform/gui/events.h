// What the kit tells a window's handler.
//
// A handler runs to its end before the user can do anything else, except in a modal dialog, note or
// question that the handler itself has opened.
#pragma once

#include "platform/gui/geometry.h"

namespace qrx::gui {

struct window;

enum class event_kind {
  create,   // the first event, before the window is shown
  destroy,  // the last one
  close,    // the user asks to close the window; it stays until the program closes it
  quit,     // the desktop asks the program to end, where it has a way to ask
  character,
  control,  // a button was pressed
  command,  // a menu item was chosen
  horizontal_scroll,
  vertical_scroll,
  mouse_down,
  size,    // the window has got another size from outside the program
  update,  // the cleared client area is to be drawn
};

// The code of any other key is its ASCII character.
enum key_code : int {
  key_line_feed = 10,
  key_enter = 13,
  key_escape = 27,
  key_up = 301,
  key_down = 302,
  key_f3 = 333,
};

constexpr int with_alt(char letter) { return 3000 + letter; }

enum class scroll_action { line_up, line_down, page_up, page_down, thumb };

struct event {
  event_kind kind;
  int id = 0;   // of the control or command
  int key = 0;  // of a character
  point where;  // of the mouse, in the client area
  scroll_action action = scroll_action::thumb;
  int position = 0;  // of the thumb
};

using event_handler = void (*)(window* target, const event& what);

}  // namespace qrx::gui
