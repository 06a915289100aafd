// What the files of the FLTK back end share.
#pragma once

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Window.H>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string_view>

#include "platform/gui/windows.h"

namespace qrx::gui {

inline constexpr Fl_Fontsize font_size = 13;
inline constexpr int bar_thickness = 16;
inline constexpr Fl_Color line_colour = 0x8C8C8C00;

enum class window_kind { task, document, child, dialog };

// All widgets belong to the `frame` of their document window or dialog.
struct window {
  window_kind kind;
  std::function<void(window*, const event&)> handler;
  window* parent = nullptr;  // of a child
  std::unique_ptr<Fl_Window> frame;
  Fl_Widget* client = nullptr;
  std::map<int, Fl_Widget*> controls;
  Fl_Button* default_button = nullptr;
  std::map<axis, Fl_Scrollbar*> scroll_bars;
  std::span<const menu_item> menu;
  bool drawn = false;
  bool closed = false;
};

struct event_loop {
  const window* modal = nullptr;  // the only window that it serves
  int handlers_below = 0;         // those that were running when it began
};

struct kit_state {
  const application* program = nullptr;
  std::list<window> windows;  // the task window first, and a child after its parent
  int handlers_running = 0;
  event_loop innermost;
  bool wait_cursor = false;
};

inline kit_state kit;

// event_loop.cpp

window& add_window(window_kind kind, decltype(window::handler) handler);

// Sends `create` and shows the window. Null when the handler closed it.
window* open_window(window& target);

// Opens the dialog and serves it alone until it is closed.
void run_modally(window& dialog);

void send(window& target, const event& what);

// For what the user did: dropped unless the program is waiting for input to that window.
void send_input(window& target, const event& what);

// top_window.cpp

// A document window or dialog, not yet shown, in the middle of the application's screen.
window& add_top_window(window_kind kind, std::string_view title, extent size,
                       decltype(window::handler) handler);

// Makes the widget a control of the window, which owns it from now on.
void add_control(window& parent, int id, Fl_Widget* control);

enum class button_role { ordinary, is_default };
Fl_Button* add_button(window& parent, int id, std::string_view text, const rectangle& place,
                      button_role role = button_role::ordinary);

// Sends the key of FLTK's current event as a `character` or a `command`.
void send_key(window& target);

// drawing.cpp

// Sends `update`, with drawing confined to the client area.
void draw_client(window& target);

}  // namespace qrx::gui
