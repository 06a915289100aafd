/*
 * Reads one line of standard input, with the echo off when that is a terminal. The settings and
 * signal actions found at the start lie in a static object, because a signal handler takes no
 * argument of ours and still has to put them back.
 */
#include "platform/task/terminal.h"

#include <termios.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>

#include "platform/dos/stream.h"

namespace qrx::task {
namespace {

constexpr std::array ending_signals{SIGINT, SIGQUIT, SIGTERM, SIGHUP};

struct terminal_state {
  termios settings;
  std::array<struct sigaction, ending_signals.size()> actions;
} before;

void restore_terminal() {
  ::tcsetattr(STDIN_FILENO, TCSANOW, &before.settings);
  for (std::size_t i = 0; i < ending_signals.size(); ++i) {
    ::sigaction(ending_signals[i], &before.actions[i], nullptr);
  }
}

// The raised signal stays blocked until this handler returns, and then meets the former action.
void restore_and_pass_on(int signal) {
  restore_terminal();
  std::raise(signal);
}

bool hide_input() {
  struct sigaction action {};
  action.sa_handler = restore_and_pass_on;
  // The handlers go in before the echo goes off, so a signal in between still restores the
  // terminal.
  for (std::size_t i = 0; i < ending_signals.size(); ++i) {
    ::sigaction(ending_signals[i], &action, &before.actions[i]);
  }
  termios hidden = before.settings;
  hidden.c_lflag = (hidden.c_lflag & ~tcflag_t{ECHO}) | ECHONL;
  return ::tcsetattr(STDIN_FILENO, TCSANOW, &hidden) == 0;
}

std::optional<std::string> read_line() {
  std::optional<std::string> line = dos::read_text_line(stdin);
  if (line && line->ends_with('\n')) line->pop_back();
  return line;
}

}  // namespace

std::optional<std::string> read_hidden_line(std::string_view prompt) {
  if (::tcgetattr(STDIN_FILENO, &before.settings) != 0) return read_line();
  std::optional<std::string> line;
  if (hide_input()) {
    dos::write_text(stderr, prompt);
    line = read_line();
  }
  // Needed also when hiding failed, for the handlers are installed by then.
  restore_terminal();
  return line;
}

}  // namespace qrx::task
