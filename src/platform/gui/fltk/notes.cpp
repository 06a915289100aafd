// Notes and questions: modal dialogs that are as large as their text needs.
#include <algorithm>
#include <initializer_list>
#include <string>

#include "platform/gui/dialogs.h"
#include "platform/gui/fltk/back_end.h"
#include "platform/gui/fltk/text_box.h"

namespace qrx::gui {
namespace {

constexpr int margin = 24;
constexpr int narrowest_text = 280;
constexpr int widest_text = 520;
constexpr extent button_size = {92, 30};
constexpr int button_gap = 16;
// Negative, to stay clear of the buttons, whose ids count up from 0 in the same table.
constexpr int text_id = -1;

// In a centred row, numbered from 0. The first is the default.
void add_buttons(window& dialog, std::initializer_list<std::string_view> buttons, int top) {
  const int step = button_size.width + button_gap;
  // The last button has no gap after it. Two buttons take 2 * 108 - 16 = 200 pixels, so in a
  // dialog 328 wide they start at 64 and 172.
  const int row_width = static_cast<int>(buttons.size()) * step - button_gap;
  const int left = (client_size(&dialog).width - row_width) / 2;
  int id = 0;
  for (const std::string_view text : buttons) {
    add_button(dialog, id, text, rectangle_at({left + id * step, top}, button_size),
               id == 0 ? button_role::is_default : button_role::ordinary);
    ++id;
  }
}

// Whether the user pressed the first button.
bool show_message(std::string_view kind, std::string_view text,
                  std::initializer_list<std::string_view> buttons) {
  const extent needed = wrapped_size(text, widest_text);
  // A text of 100 by 16 is widened to 280, giving a width of 328 and a button top of 64. The text
  // then starts at (328 - 100) / 2 = 114.
  const int width = std::max(needed.width, narrowest_text) + 2 * margin;
  const int button_top = needed.height + 2 * margin;

  bool first_pressed = false;
  // The window outlives this function and gets `destroy` after it has returned. The captured
  // reference may therefore be used only for events that come while the dialog is open, as
  // `control` does.
  const auto close_on_answer = [&first_pressed](window* dialog, const event& what) {
    if (what.kind == event_kind::control) first_pressed = what.id == 0;
    if (what.kind == event_kind::control || what.kind == event_kind::close) close_window(dialog);
  };
  const std::string title = std::string(kit.program->title) + ": " + std::string(kind);
  window& dialog =
      add_top_window(window_kind::dialog, title,
                     {width, button_top + button_size.height + button_gap}, close_on_answer);
  const rectangle place = rectangle_at({(width - needed.width) / 2, margin}, needed);
  add_control(dialog, text_id, new text_box(place, text, alignment::left));
  add_buttons(dialog, buttons, button_top);
  run_modally(dialog);
  return first_pressed;
}

}  // namespace

void note(std::string_view text) { show_message("Note", text, {"Ok"}); }

// Differs from note only in its title; ending the program is left to the caller.
void fatal_note(std::string_view text) { show_message("Error", text, {"Ok"}); }

// False for the second button and also when the dialog is closed without an answer, so `first`
// should be the choice that needs consent.
bool ask(std::string_view question, std::string_view first, std::string_view second) {
  return show_message("Question", question, {first, second});
}

}  // namespace qrx::gui
