/*
 * Gives a test its own X display by running Xvfb as a child process, and operates the windows on
 * it by running xdotool. Windows appear and change in their own time, so the checks and actions go
 * through eventually, which repeats an attempt until it succeeds or the patience runs out.
 * background_program owns the child and ends it on destruction, which makes the display last as
 * long as the desktop object.
 */
#include "partition/desktop.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <thread>
#include <utility>

#include "support/kr_format.h"
#include "support/kr_text.h"

namespace qrx::testing {
namespace {

using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;
using words = std::vector<std::string>;

// Only a failing test waits this long.
constexpr std::chrono::seconds patience(60);

// The server picks a free display, and prints its number when it is ready for clients.
std::string display_of(background_program& server) {
  // Lines that are not a number are kept for the failure message. A failure does not stop the test
  // here, so the caller then gets an empty display name.
  std::string complaints;
  while (const std::optional<std::string> line = server.read_line()) {
    if (whole_number(*line)) return ":" + *line;
    complaints += *line + "\n";
  }
  ADD_FAILURE() << "Xvfb did not start:\n" << complaints;
  return "";
}

// Runs xdotool commands, in which %1 is the visible window of that title.
run_result on_window(const std::string& title, const words& commands = {}) {
  // The title is searched as a regular expression, and the anchors keep a longer title from
  // matching. Characters with a special meaning in such expressions act as a pattern.
  words command = {XDOTOOL_PROGRAM, "search", "--onlyvisible", "--name", "^" + title + "$"};
  command.insert(command.end(), commands.begin(), commands.end());
  return run_program(command);
}

AssertionResult eventually(const std::function<bool()>& holds, const std::string& failure) {
  const auto limit = std::chrono::steady_clock::now() + patience;
  // The condition is tried before the time is checked, so it gets at least one attempt, and the
  // last attempt may end a little after the limit.
  while (!holds()) {
    if (std::chrono::steady_clock::now() > limit) return AssertionFailure() << failure;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return AssertionSuccess();
}

// The search may trip over another window that is just going, and then does none of the commands.
AssertionResult use_window(const std::string& title, const words& commands) {
  return eventually([&] { return on_window(title, commands).status == 0; },
                    "no window \"" + title + "\"");
}

}  // namespace

background_program::background_program(const std::vector<std::string>& command)
    : program_(start_program(command, {.seconds = 500})) {}

background_program::~background_program() {
  // After wait() there is nothing left to end, and the process number may already belong to
  // another process.
  if (!program_) return;
  kill(program_->process, SIGTERM);
  // Waiting after the signal collects the child and its remaining output, which is shown only if
  // the test has failed.
  const run_result result = wait();
  if (::testing::Test::HasFailure()) std::fputs(result.output.c_str(), stderr);
}

std::optional<std::string> background_program::read_line() {
  std::string line;
  // Reads single characters so as to take nothing beyond the line break; the rest stays for the
  // next call or for wait(). A last line without a line break is dropped.
  for (char c = 0; read(program_->output, &c, 1) == 1; line += c) {
    if (c == '\n') return line;
  }
  return std::nullopt;
}

// Empties program_ before waiting, so that the destructor does not signal or wait again. It may be
// called only once.
run_result background_program::wait() { return wait_for(*std::exchange(program_, std::nullopt)); }

// With -displayfd 1 the server writes its number to standard output, where display_of reads it, so
// server_ has to be declared before display_. With -noreset the server keeps its state when the
// last client leaves, as happens between xdotool runs.
desktop::desktop()
    : server_({XVFB_PROGRAM, "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               "-noreset"}),
      display_("DISPLAY", display_of(server_)) {}

AssertionResult appears(const std::string& title) { return use_window(title, {}); }

AssertionResult vanishes(const std::string& title) {
  const auto finds_nothing = [&] {
    const run_result search = on_window(title);
    // xdotool ends with status 1 when it finds no window. The output must be empty too, so that a
    // search that fails with a message is not taken for a vanished window.
    return search.status == 1 && search.output.empty();
  };
  return eventually(finds_nothing, "the window \"" + title + "\" stays");
}

AssertionResult has_size(const std::string& title, int width, int height) {
  // Comparing from the label on keeps a width of 1300 from passing for 300.
  const std::string size = formatted("Geometry: %dx%d\n", width, height);
  return eventually([&] { return on_window(title, {"getwindowgeometry"}).output.ends_with(size); },
                    "the window \"" + title + "\" lacks the " + size);
}

AssertionResult click(const std::string& title, int x, int y) {
  return use_window(
      title, {"mousemove", "--window", "%1", std::to_string(x), std::to_string(y), "click", "1"});
}

// Sent without a window, keys come from the keyboard and go wherever the focus is.
AssertionResult press_key(const std::string& title, const std::string& key) {
  AssertionResult focused = use_window(title, {"windowfocus"});
  // The focus is retried until it succeeds, but the key is sent once, so a slow window cannot
  // receive it twice.
  return focused ? AssertionResult(run_program({XDOTOOL_PROGRAM, "key", key}).status == 0)
                 : focused;
}

AssertionResult type_text(const std::string& title, const std::string& text) {
  AssertionResult focused = use_window(title, {"windowfocus"});
  return focused ? AssertionResult(run_program({XDOTOOL_PROGRAM, "type", text}).status == 0)
                 : focused;
}

AssertionResult resize(const std::string& title, int width, int height) {
  // Success means that the request was sent. The window may take its new size later, which
  // has_size waits for.
  return use_window(title, {"windowsize", "%1", std::to_string(width), std::to_string(height)});
}

}  // namespace qrx::testing
