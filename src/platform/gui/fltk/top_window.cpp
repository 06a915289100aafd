// Document windows and the frames of dialogs: their place, their buttons and their keys.
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "platform/gui/fltk/back_end.h"

namespace qrx::gui {
namespace {

// Programs size their windows by the screen, and would fill a large one with empty space.
constexpr extent largest_screen = {1024, 768};
constexpr int frame_width = 4;

// The area that programs are told is the screen. On one of 1920 by 1080 it is 1024 by 768 with its
// corner at (448, 156); a smaller screen is used whole.
rectangle application_screen() {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  Fl::screen_xywh(x, y, width, height, 0);
  const extent used = {std::min(width, largest_screen.width),
                       std::min(height, largest_screen.height)};
  return rectangle_at({x + (width - used.width) / 2, y + (height - used.height) / 2}, used);
}

// Over the document window, wherever the user has put that.
point place_for(extent size) {
  rectangle around = application_screen();
  for (const window& each : kit.windows) {
    // Hidden windows do not count, and of several that are shown the last in the list decides.
    // With none, the dialog is centred on the application's screen.
    if (each.kind != window_kind::document || each.frame->shown() == 0) continue;
    around = rectangle_at({each.frame->x(), each.frame->y()}, client_size(&each));
  }
  return {(around.left + around.right - size.width) / 2,
          (around.top + around.bottom - size.height) / 2};
}

// The order matters. Enter and Escape also produce a one-byte text, and so may a letter with Alt,
// so both are looked for before the text is. Keys that yield no text or several bytes, such as an
// accented letter in UTF-8, give nothing.
std::optional<int> pressed_key() {
  constexpr std::pair<int, key_code> named_keys[] = {
      {FL_Enter, key_enter}, {FL_KP_Enter, key_enter}, {FL_Escape, key_escape},
      {FL_Up, key_up},       {FL_Down, key_down},      {FL_F + 3, key_f3}};
  const int pressed = Fl::event_key();
  for (const auto& [name, code] : named_keys) {
    if (name == pressed) return code;
  }
  if (Fl::event_alt() != 0 && pressed >= 'a' && pressed <= 'z') {
    return with_alt(static_cast<char>(pressed));
  }
  if (Fl::event_length() == 1) return Fl::event_text()[0];
  return std::nullopt;
}

// For Enter the button with the focus, else the default; for Alt and a letter the one so marked.
Fl_Widget* button_for(const window& dialog, int key) {
  if (key == key_enter) {
    auto* focused = dynamic_cast<Fl_Button*>(Fl::focus());
    return focused != nullptr ? focused : dialog.default_button;
  }
  for (const auto& [id, control] : dialog.controls) {
    // pressed_key reports letters with Alt in lower case, so the 'C' marked in "&Close" is
    // compared as 'c'.
    const int mark = fl_tolower(Fl_Widget::label_shortcut(control->label()));
    if (key == with_alt(static_cast<char>(mark))) return control;
  }
  return nullptr;
}

class frame_widget : public Fl_Double_Window {
 public:
  frame_widget(gui::window& owner, point corner, extent size)
      : Fl_Double_Window(corner.x, corner.y, size.width, size.height),
        owner_(owner),
        imposed_size_(size) {
    // A new FLTK group adopts every widget made after it until this call. add_control adds them by
    // hand instead.
    end();
    // Replaces FLTK's own answer to the close button, which is to hide the window. The handler
    // gets `close` and decides.
    callback([](Fl_Widget*, void* target) { ask_to_close(*static_cast<gui::window*>(target)); },
             &owner);
  }

  // Every key ends here. FLTK would offer one that is left over to the window under the mouse.
  int handle(int fltk_event) override {
    if (fltk_event != FL_KEYBOARD && fltk_event != FL_SHORTCUT) {
      return Fl_Double_Window::handle(fltk_event);
    }
    const int key = pressed_key().value_or(0);
    if (owner_.kind == window_kind::document) {
      // send_key reads the key afresh from the same FLTK event, so a key without a code is dropped
      // there.
      send_key(owner_);
    } else if (key == key_escape) {
      ask_to_close(owner_);
    } else if (Fl_Widget* button = button_for(owner_, key)) {
      button->do_callback();
    } else {
      Fl_Double_Window::handle(FL_KEYBOARD);  // Tab and the arrows move the focus
    }
    return 1;
  }

  // The desktop's doing. One that insists on a size is reported once, or a program that insists on
  // another would quarrel with it for ever.
  void resize(int x, int y, int width, int height) override {
    Fl_Double_Window::resize(x, y, width, height);
    const extent size = {width, height};
    // The new size is stored before the event goes out, so a resize caused by the handler is
    // compared with it. A mere move changes no size and reports nothing. send lets the event
    // through even under a modal dialog.
    if (std::exchange(imposed_size_, size) != size) send(owner_, {event_kind::size});
  }

  void move_to(point corner, extent size) {
    // Goes past the override above, so the program's own move sends no `size` from here and leaves
    // imposed_size_ as it was.
    Fl_Double_Window::resize(corner.x, corner.y, size.width, size.height);
  }

 private:
  static void ask_to_close(gui::window& target) { send_input(target, {event_kind::close}); }

  void draw() override {
    // When only a child is damaged, FLTK redraws that child and the program's drawing still
    // stands. Otherwise the base class paints the background over it, so the border and the client
    // area must be drawn again afterwards.
    const bool whole = (damage() & ~FL_DAMAGE_CHILD) != 0;
    Fl_Double_Window::draw();
    if (!whole) return;
    if (owner_.kind == window_kind::dialog) fl_rect(0, 0, w(), h(), line_colour);
    draw_client(owner_);
  }

  gui::window& owner_;
  extent imposed_size_;
};

void send_press(Fl_Widget* button, void* data) {
  window& parent = *static_cast<window*>(data);
  for (const auto& [id, control] : parent.controls) {
    // Leaves the loop with the event, so the handler may change the controls without upsetting the
    // iteration.
    if (control == button) return send_input(parent, {.kind = event_kind::control, .id = id});
  }
}

// A window manager need not honour a plain raise, and would leave the keyboard where it is.
void ask_desktop_to_activate(const Fl_Window& frame) {
  constexpr long asked_by_application = 1;
  XEvent request{};
  // The request carries the time of the latest event, because a window manager may refuse one that
  // seems older than the user's last action.
  request.xclient = {.type = ClientMessage,
                     .window = fl_xid(&frame),
                     .message_type = XInternAtom(fl_display, "_NET_ACTIVE_WINDOW", False),
                     .format = 32,
                     .data = {.l = {asked_by_application, static_cast<long>(fl_event_time)}}};
  // Goes to the root window with these two masks, which is where a window manager listens for such
  // requests.
  XSendEvent(fl_display, RootWindow(fl_display, fl_screen), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &request);
}

}  // namespace

metrics screen_metrics() { return {size_of(application_screen()), frame_width, bar_thickness + 2}; }

window& add_top_window(window_kind kind, std::string_view title, extent size,
                       decltype(window::handler) handler) {
  // Worked out before the window joins the list: place_for looks into the frame of each document
  // window, and the new one has none yet.
  const point corner = place_for(size);
  window& added = add_window(kind, std::move(handler));
  added.frame = std::make_unique<frame_widget>(added, corner, size);
  added.frame->copy_label(std::string(title).c_str());
  added.client = added.frame.get();
  // Keeps the dialog above the other windows without blocking them. run_modally makes it modal
  // later, before it is shown.
  if (kind == window_kind::dialog) added.frame->set_non_modal();
  return added;
}

window* create_document_window(std::string_view title, const rectangle& client,
                               const menu_resource& menu, event_handler handler) {
  const extent size = size_of(client);
  if (size.width <= 0 || size.height <= 0) return nullptr;
  window& document = add_top_window(window_kind::document, title, size, handler);
  document.menu = menu.items;
  // Replaces the centred place from add_top_window with the caller's, before the window is first
  // shown.
  move_window(&document, client);
  return open_window(document);
}

void move_window(window* target, const rectangle& client) {
  const rectangle screen = application_screen();
  // The cast holds because add_top_window makes each frame as a frame_widget. Places count from
  // the application's screen: if that starts at (448, 156), a client at left 10, top 20 goes to
  // (458, 176).
  static_cast<frame_widget&>(*target->frame)
      .move_to({screen.left + client.left, screen.top + client.top}, size_of(client));
}

void bring_to_front(window* target) {
  // show would bring a closed window back into view while it waits to be destroyed.
  if (target->closed) return;
  target->frame->show();
  ask_desktop_to_activate(*target->frame);
}

extent client_size(const window* target) { return {target->client->w(), target->client->h()}; }

void repaint(window* target) { target->client->redraw(); }

// The frame owns the widget from here on and deletes it; the table only finds it by id. An id used
// twice finds the later control, though both stay in the frame.
void add_control(window& parent, int id, Fl_Widget* control) {
  parent.frame->add(control);
  parent.controls[id] = control;
}

Fl_Button* add_button(window& parent, int id, std::string_view text, const rectangle& place,
                      button_role role) {
  const auto [width, height] = size_of(place);
  auto* button = new Fl_Button(place.left, place.top, width, height);
  button->copy_label(std::string(text).c_str());
  button->callback(send_press, &parent);
  if (role == button_role::is_default) {
    button->labelfont(FL_HELVETICA_BOLD);
    parent.default_button = button;
  }
  add_control(parent, id, button);
  return button;
}

bool create_button(window* parent, int id, std::string_view text, const rectangle& place) {
  // Buttons are placed in a frame, so a window without one, such as the task window, is refused.
  if (parent->closed || !parent->frame) return false;
  add_button(*parent, id, text, place)->clear_visible_focus();  // keys are the window's business
  return true;
}

void send_key(window& target) {
  const std::optional<int> key = pressed_key();
  if (!key) return;
  // Accelerators belong to the top window, so a key pressed in a child is looked up in its
  // parent's menu first. A match goes to the parent as `command`; any other key goes to the child
  // as `character`.
  window& top = target.parent != nullptr ? *target.parent : target;
  const auto item = std::ranges::find(top.menu, *key, &menu_item::accelerator);
  if (item != top.menu.end()) {
    send_input(top, {.kind = event_kind::command, .id = item->command});
  } else {
    send_input(target, {.kind = event_kind::character, .key = *key});
  }
}

}  // namespace qrx::gui
