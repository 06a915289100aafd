// A child window is a bordered group of its client area and two scroll bars.
#include <FL/Fl_Group.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstdlib>

#include "platform/gui/fltk/back_end.h"

namespace qrx::gui {
namespace {

void send_scroll(window& target, axis direction, scroll_action action, int position = 0) {
  const event_kind kind =
      direction == axis::vertical ? event_kind::vertical_scroll : event_kind::horizontal_scroll;
  send_input(target, {.kind = kind, .action = action, .position = position});
}

// Only the sign of `steps` counts: -3 sends a single `line_up`, just as -1 does.
void send_wheel(window& target, axis direction, int steps) {
  if (steps == 0) return;
  send_scroll(target, direction, steps < 0 ? scroll_action::line_up : scroll_action::line_down);
}

class client_widget : public Fl_Widget {
 public:
  client_widget(gui::window& owner, point corner, extent size)
      : Fl_Widget(corner.x, corner.y, size.width, size.height), owner_(owner) {}

  int handle(int fltk_event) override {
    switch (fltk_event) {
      // Accepting focus events lets FLTK direct the keyboard to this widget.
      case FL_FOCUS:
      case FL_UNFOCUS:
        return 1;
      case FL_KEYBOARD:
        send_key(owner_);
        return 1;
      case FL_PUSH:
        // Focus is taken before the handler runs, so that typing after a click goes to this client
        // area.
        take_focus();
        // FLTK reports the mouse relative to the enclosing frame. With the client at (40, 60), a
        // click at (50, 75) is sent as (10, 15).
        send_input(owner_, {.kind = event_kind::mouse_down,
                            .where = {Fl::event_x() - x(), Fl::event_y() - y()}});
        return 1;
      case FL_MOUSEWHEEL:
        send_wheel(owner_, axis::horizontal, Fl::event_dx());
        send_wheel(owner_, axis::vertical, Fl::event_dy());
        return 1;
      default:
        return 0;
    }
  }

 private:
  void draw() override {
    // Clearing comes first because an `update` handler expects an empty area to draw on.
    fl_rectf(x(), y(), w(), h(), FL_BACKGROUND2_COLOR);
    draw_client(owner_);
  }

  gui::window& owner_;
};

// FLTK moves the thumb by itself. The move is taken back, and reported as what the user asked for.
class bar_widget : public Fl_Scrollbar {
 public:
  bar_widget(gui::window& owner, axis direction, point corner, extent size)
      : Fl_Scrollbar(corner.x, corner.y, size.width, size.height),
        owner_(owner),
        direction_(direction) {
    type(direction == axis::vertical ? FL_VERTICAL : FL_HORIZONTAL);
    // An arrow must move the value by exactly 1, since `action_for` recognises a line step by that
    // distance.
    linesize(1);
    clear_visible_focus();
    callback([](Fl_Widget* bar) { static_cast<bar_widget*>(bar)->report_move(); });
    set({});
  }

  // Sets the position that the bar returns to after each move by the user. It runs no callback, so
  // a handler may call it while answering a scroll event.
  void set(const scroll_bar& bar) {
    const int page = std::max(bar.page, 1);
    position_ = bar.position;
    // FLTK's range ends at the total less the page, so the page is added to `highest`. With 90 and
    // a page of 10, the total is 100 and the thumb stops at 90.
    value(bar.position, page, 0, bar.highest + page);
  }

 private:
  // FLTK gives one callback for every kind of move, so the action is inferred from the current
  // event and the distance. From position 20, a click that leads to 21 is `line_down` and one that
  // leads to 30 is `page_down`; a drag is `thumb` at any distance.
  static scroll_action action_for(int distance) {
    if (Fl::event() == FL_DRAG || Fl::event_button2() != 0) return scroll_action::thumb;
    if (std::abs(distance) == 1) {
      return distance < 0 ? scroll_action::line_up : scroll_action::line_down;
    }
    return distance < 0 ? scroll_action::page_up : scroll_action::page_down;
  }

  void report_move() {
    const int wanted = value();
    if (wanted == position_) return;
    // Restored before the event is sent, so the thumb stays put if the event is dropped or the
    // handler sets no new position.
    value(position_);
    send_scroll(owner_, direction_, action_for(wanted - position_), wanted);
  }

  gui::window& owner_;
  axis direction_;
  int position_ = 0;
};

class border_widget : public Fl_Group {
 public:
  border_widget(point corner, extent size) : Fl_Group(corner.x, corner.y, size.width, size.height) {
    box(FL_FLAT_BOX);
  }

 private:
  void draw() override {
    // The group paints its box and children first; the line drawn afterwards would otherwise be
    // covered by the box.
    Fl_Group::draw();
    fl_rect(x(), y(), w(), h(), line_colour);
  }
};

}  // namespace

// Builds the widgets before `open_window` sends `create`, so that the handler can already set the
// scroll bars. The frame owns the border and, through it, the client and bars; `child` keeps plain
// pointers to them.
window* create_child_window(window* parent, const rectangle& client, event_handler handler) {
  const auto [width, height] = size_of(client);
  if (parent->closed || !parent->frame || width < 0 || height < 0) return nullptr;
  window& child = add_window(window_kind::child, handler);
  child.parent = parent;

  // A new group adopts the widgets that are made until its `end`.
  auto* border = new border_widget({client.left - 1, client.top - 1},
                                   {width + bar_thickness + 2, height + bar_thickness + 2});
  child.client = new client_widget(child, {client.left, client.top}, {width, height});
  child.scroll_bars[axis::horizontal] =
      new bar_widget(child, axis::horizontal, {client.left, client.bottom}, {width, bar_thickness});
  child.scroll_bars[axis::vertical] =
      new bar_widget(child, axis::vertical, {client.right, client.top}, {bar_thickness, height});
  border->end();
  parent->frame->add(border);
  return open_window(child);
}

void set_scroll_bar(window* child, axis direction, const scroll_bar& bar) {
  // The window must come from `create_child_window`: without a bar for that direction, the lookup
  // would insert a null pointer.
  static_cast<bar_widget*>(child->scroll_bars[direction])->set(bar);
}

}  // namespace qrx::gui
