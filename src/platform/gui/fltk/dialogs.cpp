// Dialogs made from resource tables.
#include "platform/gui/dialogs.h"

#include <FL/Fl_Input.H>

#include <chrono>

#include "platform/gui/fltk/back_end.h"
#include "platform/gui/fltk/text_box.h"

namespace qrx::gui {
namespace {

// At two pixels to a unit, the eight units that a line of text takes come to 16 pixels, which is
// the line height that text_box draws with. Change one without the other and labels no longer fit
// their places.
constexpr int pixels_per_unit = 2;

extent in_pixels(extent size) {
  return {size.width * pixels_per_unit, size.height * pixels_per_unit};
}

// A control with corner {10, 20} and size {40, 14} lands at left 20, top 40, right 100, bottom 68.
rectangle place_of(const control_resource& control) {
  return rectangle_at({control.corner.x * pixels_per_unit, control.corner.y * pixels_per_unit},
                      in_pixels(control.size));
}

Fl_Input* make_edit(const rectangle& place, int longest_text) {
  auto* edit = new Fl_Input(place.left, place.top, size_of(place).width, size_of(place).height);
  edit->maximum_size(longest_text);
  // Typing sends the program nothing; it asks for the text with edit_text when it wants it.
  edit->when(FL_WHEN_NEVER);
  return edit;
}

void add_from_resource(window& dialog, const control_resource& control) {
  const rectangle place = place_of(control);
  switch (control.kind) {
    case control_kind::button:
      add_button(dialog, control.id, control.text, place);
      break;
    case control_kind::default_button:
      add_button(dialog, control.id, control.text, place, button_role::is_default);
      break;
    case control_kind::edit:
      add_control(dialog, control.id, make_edit(place, control.longest_text));
      break;
    case control_kind::text:
      add_control(dialog, control.id, new text_box(place, control.text, alignment::left));
      break;
    case control_kind::centred_text:
      add_control(dialog, control.id, new text_box(place, control.text, alignment::centre));
      break;
  }
}

window& add_dialog(const dialog_resource& resource, event_handler handler) {
  window& dialog =
      add_top_window(window_kind::dialog, resource.title, in_pixels(resource.size), handler);
  // The order of the table becomes the order of the frame's children, which FLTK follows when Tab
  // moves the focus.
  for (const control_resource& control : resource.controls) add_from_resource(dialog, control);
  return dialog;
}

// Null both for an unknown id and for a control of another type, so a caller may try several types
// with one id.
template <class Widget>
Widget* find_control(const window& dialog, int id) {
  const auto found = dialog.controls.find(id);
  return found != dialog.controls.end() ? dynamic_cast<Widget*>(found->second) : nullptr;
}

}  // namespace

// The controls exist before `create` is sent, so the handler can fill them in. Null if the handler
// closes the dialog during that event.
window* open_dialog(const dialog_resource& resource, event_handler handler) {
  return open_window(add_dialog(resource, handler));
}

// Returns when the dialog has closed. The result says nothing of the user's answer, which the
// handler has to keep for itself.
bool run_modal_dialog(const dialog_resource& resource, event_handler handler) {
  run_modally(add_dialog(resource, handler));
  return true;
}

// A desktop need not show the dialog at all, so the wait is bounded.
void show_now(window* dialog) {
  using clock = std::chrono::steady_clock;
  constexpr double turn_seconds = 0.02;
  // Each wait ends after 20 ms even if nothing happens, so an idle desktop costs about 50 turns
  // and never a wait without end.
  const auto limit = clock::now() + std::chrono::seconds(1);
  while (!dialog->drawn && clock::now() < limit) Fl::wait(turn_seconds);
  Fl::flush();
}

// Uses send and not send_input, so the event arrives even while another handler runs or another
// dialog is modal.
void send_control(window* dialog, int id) {
  send(*dialog, {.kind = event_kind::control, .id = id});
}

std::string edit_text(const window* dialog, int id) {
  const auto* edit = find_control<Fl_Input>(*dialog, id);
  return edit != nullptr ? edit->value() : "";
}

void set_control_text(window* dialog, int id, std::string_view text) {
  // An id names one control, so at most one of these two lookups succeeds. The copy supplies the
  // closing zero that a string_view does not promise.
  if (auto* edit = find_control<Fl_Input>(*dialog, id)) edit->value(std::string(text).c_str());
  if (auto* box = find_control<text_box>(*dialog, id)) box->set_text(text);
}

void set_caret(window* dialog, int id, std::size_t position) {
  auto* edit = find_control<Fl_Input>(*dialog, id);
  if (edit == nullptr || dialog->closed) return;
  edit->take_focus();
  // Comes after the focus, because FLTK may move the caret itself when an input gains the focus.
  edit->position(static_cast<int>(position));
}

}  // namespace qrx::gui
