// The life of windows, and the loops that serve them.
#include <FL/fl_ask.H>
#include <FL/x.H>

#include <cstdio>
#include <string>
#include <utility>

#include "platform/gui/fltk/back_end.h"

namespace qrx::gui {
namespace {

// FLTK ends a program that it finds no display for, so the display is tried first.
bool open_display(std::string_view program_name) {
  Display* trial = XOpenDisplay(nullptr);
  if (trial == nullptr) {
    std::fprintf(stderr, "%s: cannot open the display \"%s\". This program needs a window.\n",
                 std::string(program_name).c_str(), XDisplayName(nullptr));
    return false;
  }
  fl_open_display();
  // Closed only now that FLTK has its own connection, since an X server may reset itself when its
  // last client leaves.
  XCloseDisplay(trial);
  return true;
}

void choose_look(const application& program) {
  Fl_Window::default_xclass(std::string(program.name).c_str());
  FL_NORMAL_SIZE = font_size;
  Fl::get_system_colors();
  Fl::background(0xEC, 0xEC, 0xEC);
  Fl::background2(0xFF, 0xFF, 0xFF);
  Fl::foreground(0x20, 0x20, 0x20);
  Fl::set_color(FL_SELECTION_COLOR, 0x24, 0x4A, 0x84);
  Fl::scheme("gtk+");
}

void set_cursor(Fl_Cursor shape) {
  for (window& each : kit.windows) {
    if (each.frame && each.frame->shown() != 0) each.frame->cursor(shape);
  }
}

void wait_for_user() {
  // Taking the flag back as it is read restores the cursor once, not on every turn.
  if (std::exchange(kit.wait_cursor, false)) set_cursor(FL_CURSOR_DEFAULT);
  Fl::wait();
}

// Children go before their parents.
void destroy_closed_windows() {
  // New windows are appended, so a child stands behind its parent, and walking backwards meets it
  // first. Its widgets lie in the parent's frame and would already be gone if the parent went
  // before it.
  for (auto each = kit.windows.end(); each != kit.windows.begin();) {
    if (!(--each)->closed) continue;
    // Called directly, because send drops whatever is meant for a closed window.
    each->handler(&*each, {event_kind::destroy});
    if (each->parent != nullptr) delete each->client->parent();
    each = kit.windows.erase(each);
  }
}

}  // namespace

bool run(const application& program) {
  if (!open_display(program.name)) return false;
  kit.program = &program;
  choose_look(program);

  window& task = add_window(window_kind::task, program.task_handler);
  send(task, {event_kind::create});
  // Only this outermost loop destroys windows. A modal loop may be running inside a handler that
  // still uses a closed one.
  while (!task.closed && Fl::first_window() != nullptr) {
    destroy_closed_windows();
    wait_for_user();
  }
  close_window(&task);
  // Comes before kit.program is cleared, so that handlers can still rely on it during `destroy`.
  destroy_closed_windows();
  kit.program = nullptr;
  return true;
}

window* task_window() { return &kit.windows.front(); }

window& add_window(window_kind kind, decltype(window::handler) handler) {
  return kit.windows.emplace_back(window{kind, std::move(handler)});
}

// `create` comes before the frame is shown, so a window that its handler closes at once never
// appears.
window* open_window(window& target) {
  send(target, {event_kind::create});
  if (target.closed) return nullptr;
  if (target.frame) target.frame->show();
  return &target;
}

void run_modally(window& dialog) {
  // Remembers how many handlers were running when the dialog opened, which send_input compares
  // with. The outer loop's values come back at the end, so modal dialogs can be nested.
  const event_loop outer = std::exchange(kit.innermost, {&dialog, kit.handlers_running});
  dialog.frame->set_modal();
  open_window(dialog);
  while (!dialog.closed) wait_for_user();
  kit.innermost = outer;
}

void close_window(window* target) {
  if (target == nullptr) return;
  for (window& each : kit.windows) {
    // Passes over windows that are neither the target nor its children, unless the target is the
    // task window. The rest are only marked and hidden, as callers may still hold them.
    if (&each != target && each.parent != target && target->kind != window_kind::task) continue;
    each.closed = true;
    if (each.frame) each.frame->hide();
    if (each.parent != nullptr) each.client->parent()->hide();
  }
}

void send(window& target, const event& what) {
  if (target.closed) return;
  ++kit.handlers_running;
  target.handler(&target, what);
  --kit.handlers_running;
}

void send_input(window& target, const event& what) {
  const event_loop& loop = kit.innermost;
  const bool served = loop.modal == nullptr || loop.modal == &target;
  // Input is dropped, not queued, while a handler of this loop runs. If a handler opened the
  // dialog, handlers_below is 1: input passes while the count is 1, but not at 2, when the
  // dialog's own handler is busy.
  if (served && kit.handlers_running == loop.handlers_below) send(target, what);
}

void show_wait_cursor() {
  kit.wait_cursor = true;
  set_cursor(FL_CURSOR_WAIT);
  // The program is about to be busy and will not reach the event loop, so the request must leave
  // the buffer now.
  XFlush(fl_display);
}

void beep() { fl_beep(); }

}  // namespace qrx::gui
