/*
 * Stands in for the display by keeping windows as plain structs in a list and calling their
 * handlers directly. `run_partition` stores the test's user function and starts the program; `run`
 * then opens the task window, calls that function once and finally destroys the windows that are
 * left. While the user function runs, the events it sends go straight to the handlers, and
 * whatever the program shows, draws or asks is recorded in the window or in `script`. A test sets
 * `script` before the run, because titles, answers and screen size are read from it as the program
 * goes along.
 */
#include "partition/scripted_kit.h"

#include <gtest/gtest.h>

#include <list>
#include <utility>

#include "partition/task_window.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/drawing.h"

namespace qrx {
namespace {

using testing::script;

// A list, because handlers, parents and callers hold pointers to its elements while more are
// added. Closed windows stay in it, only flagged, until `run` takes them out.
std::list<gui::window> windows;
std::function<void()> scripted_user;

// The window joins the list before its handler gets the create event, so the handler can already
// use `task_window` or open children. Null means either that the title is unavailable or that the
// handler closed the window during creation; in the second case it stays in the list and still
// gets its destroy event.
gui::window* open_window(gui::window made) {
  if (made.title == script.unavailable) return nullptr;
  gui::window& opened = windows.emplace_back(std::move(made));
  opened.handler(&opened, {gui::event_kind::create});
  return opened.closed ? nullptr : &opened;
}

// Both callers add a line to `said` before they first ask, which `back()` relies on. The empty
// string returned after a failure makes `run_modal_dialog` leave its loop instead of asking
// forever.
std::string next_answer() {
  if (script.answers.empty()) {
    ADD_FAILURE() << "no answer to " << script.said.back();
    return "";
  }
  std::string answer = std::move(script.answers.front());
  script.answers.pop_front();
  return answer;
}

}  // namespace

namespace testing {

int run_partition(const std::function<void()>& user) {
  scripted_user = user;
  const int status = partdb_main({});
  EXPECT_TRUE(script.answers.empty()) << "not asked for " << script.answers.front();
  // Screen, unavailable title and `on_dialog` go back to their defaults for the next run; only
  // `said` survives, to be read after the program has ended.
  script = {.said = std::move(script.said)};
  return status;
}

gui::window* find_window(std::string_view title) {
  for (gui::window& each : windows) {
    // A dialog opened a second time shares its title with the closed one still in the list, so the
    // flag has to be checked too.
    if (each.title == title && !each.closed) return &each;
  }
  return nullptr;
}

void send(std::string_view title, const gui::event& what) {
  gui::window* target = find_window(title);
  ASSERT_NE(target, nullptr) << title << " is not open";
  target->handler(target, what);
}

void press(std::string_view title, std::string_view button) {
  const gui::window* target = find_window(title);
  ASSERT_NE(target, nullptr) << title << " is not open";
  // Each pair is a copy, so dropping the ampersand leaves the window's own text alone: "&Exit" is
  // found as "Exit".
  for (auto [id, text] : target->texts) {
    std::erase(text, '&');
    // Returning at once matters, as the handler may alter the texts being looped over.
    if (text == button) return send(title, {.kind = gui::event_kind::control, .id = id});
  }
  FAIL() << title << " has no button " << button;
}

texts paint(std::string_view title) {
  send(title, {gui::event_kind::update});
  gui::window* target = find_window(title);
  // Looked up again because the handler may have closed the window during the update. Taking the
  // texts out leaves the next call with fresh drawing only.
  return target != nullptr ? std::exchange(target->drawn, {}) : texts{};
}

texts take_said() { return std::exchange(script.said, {}); }

}  // namespace testing

namespace gui {

bool run(const application& program) {
  if (open_window({"task", program.task_handler}) != nullptr) scripted_user();
  // Newest first, so that a child is destroyed while its parent still exists.
  for (; !windows.empty(); windows.pop_back()) {
    windows.back().handler(&windows.back(), {event_kind::destroy});
  }
  return true;
}

window* task_window() { return &windows.front(); }

metrics screen_metrics() { return {script.screen, 4, 18}; }

window* create_document_window(std::string_view title, const rectangle& client,
                               const menu_resource& /*menu*/, event_handler handler) {
  return open_window({std::string(title), handler, client});
}

window* create_child_window(window* parent, const rectangle& client, event_handler handler) {
  return open_window({std::string(testing::list_title), handler, client, parent});
}

bool create_button(window* parent, int id, std::string_view text, const rectangle& place) {
  // Text and place are recorded even when the button is then reported as not made.
  parent->texts[id] = text;
  parent->buttons[id] = place;
  return text != script.unavailable;
}

// Only sets flags, since the handler of a window being closed may still be running. Direct
// children close with their parent, and closing the task window closes everything.
void close_window(window* target) {
  if (target == nullptr) return;
  for (window& each : windows) {
    each.closed |= &each == target || each.parent == target || target == task_window();
  }
}

void move_window(window* target, const rectangle& client) { target->place = client; }
void bring_to_front(window* /*target*/) {}
extent client_size(const window* target) { return size_of(target->place); }
void repaint(window* /*target*/) {}
void set_scroll_bar(window* child, axis direction, const scroll_bar& bar) {
  child->bars[direction] = bar;
}
void show_wait_cursor() {}
void beep() { script.said.emplace_back("<beep>"); }

font_metrics window_font(const window* /*target*/) { return {12, 3, 1}; }
int text_width(const window* /*target*/, std::string_view text) {
  return 8 * static_cast<int>(text.size());
}
void draw_inverted_band(window* /*target*/, const rectangle& /*band*/) {}
void draw_frame(window* /*target*/, const rectangle& /*frame*/) {}

void draw_text(window* target, point /*baseline*/, std::string_view text, ink colour) {
  target->drawn.push_back(colour == ink::inverted ? "[" + std::string(text) + "]"
                                                  : std::string(text));
}

window* open_dialog(const dialog_resource& resource, event_handler handler) {
  window made = {std::string(resource.title), handler};
  for (const control_resource& control : resource.controls) made.texts[control.id] = control.text;
  window* dialog = open_window(std::move(made));
  // Comes after the create event and before a modal dialog takes its first answer, so the callback
  // sees the dialog as first filled in.
  if (dialog != nullptr && script.on_dialog) script.on_dialog(*dialog);
  return dialog;
}

bool run_modal_dialog(const dialog_resource& resource, event_handler handler) {
  const window* dialog = open_dialog(resource, handler);
  if (dialog == nullptr) return false;
  script.said.push_back("<" + dialog->title + ">");
  // Ends when a handler closes the dialog. An answer that names no button fails the test, and the
  // next answer is tried.
  while (!dialog->closed) {
    const std::string answer = next_answer();
    if (answer.empty()) break;
    testing::press(dialog->title, answer);
  }
  return true;
}

void show_now(window* /*dialog*/) {}

void send_control(window* dialog, int id) {
  dialog->handler(dialog, {.kind = event_kind::control, .id = id});
}

std::string edit_text(const window* dialog, int id) { return dialog->texts.at(id); }
void set_control_text(window* dialog, int id, std::string_view text) {
  dialog->texts.at(id) = text;
}
void set_caret(window* dialog, int /*id*/, std::size_t position) { dialog->caret = position; }
void note(std::string_view text) { script.said.emplace_back(text); }
void fatal_note(std::string_view text) { note(text); }
void show_help(int topic) { note("<help " + std::to_string(topic) + ">"); }

bool ask(std::string_view question, std::string_view first, std::string_view second) {
  note(question);
  const std::string answer = next_answer();
  // An answer that is neither button fails the test and then counts as the second one.
  EXPECT_TRUE(answer == first || answer == second) << question << " has no button " << answer;
  return answer == first;
}

}  // namespace gui
}  // namespace qrx
