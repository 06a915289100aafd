// The GUI kit without a display. A test plays the user, and reads what the program said and drew.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/windows.h"

namespace qrx::gui {

struct window {
  std::string title;
  event_handler handler = nullptr;
  rectangle place;
  window* parent = nullptr;
  bool closed = false;
  std::map<int, std::string> texts;  // of its controls
  std::map<int, rectangle> buttons;
  std::size_t caret = 0;
  std::map<axis, scroll_bar> bars;
  std::vector<std::string> drawn;
};

}  // namespace qrx::gui

namespace qrx::testing {

using texts = std::vector<std::string>;

// The title under which the scripted kit knows a child window.
inline constexpr std::string_view list_title = "list";

struct kit_script {
  gui::extent screen = {1024, 768};
  std::string unavailable;  // the title of a window, or the text of a button, that cannot be made

  // The buttons to press, by their text, in the questions and modal dialogs to come.
  std::deque<std::string> answers;

  // Called when a dialog has come up.
  std::function<void(const gui::window&)> on_dialog;

  // The notes and questions as they stand, and "<beep>", "<help 1>" and "<Dialog Title>" for a
  // modal dialog.
  texts said;
};

inline kit_script script;

// Runs the partition program with `user` in place of the event loop, and gives its exit status.
// Every answer must have been used.
int run_partition(const std::function<void()>& user);

// Null when no such window is open.
gui::window* find_window(std::string_view title);

// Each fails the test when there is no such window or button.
void send(std::string_view title, const gui::event& what);
void press(std::string_view title, std::string_view button);

// The texts that the window draws, an inverted one in [brackets].
texts paint(std::string_view title);

// What was said since the last call.
texts take_said();

}  // namespace qrx::testing
