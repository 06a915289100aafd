/*
 * Holds back the interrupt signals during a stretch of work and lets them end the program at a
 * chosen point. The handler notes the first signal; Yield or the last release finds it, runs the
 * registered routines and raises it again with its default action. Holds are counted: the first
 * installs the handlers, the last puts the former actions back.
 */
#include "platform/task/yield.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

namespace qrx {
namespace {

using signal_action = struct sigaction;

constexpr std::array interrupts = {SIGINT, SIGTERM, SIGHUP};

struct interrupt_hold {
  int depth = 0;
  std::array<signal_action, interrupts.size()> former_actions{};
  std::vector<void (*)()> before_exit;
  // Set before the routines run, so that a Yield or a release inside one of them does not start
  // the ending again.
  bool ending = false;
};

interrupt_hold& hold() {
  // Never destroyed, so that a destructor that runs at exit can still release its hold.
  static auto& state = *new interrupt_hold;
  return state;
}

volatile std::sig_atomic_t waiting_signal = 0;

void raise_by_default(int signal) {
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void note_signal(int signal) {
  if (waiting_signal != 0) {
    // Every signal is blocked in this handler, so the raised one acts as soon as it returns,
    // without the routines.
    raise_by_default(signal);
  } else {
    waiting_signal = signal;
  }
}

// Caught rather than ignored, because a started program would inherit the ignoring.
void outlive_broken_pipes() {
  signal_action action{};
  ::sigaction(SIGPIPE, nullptr, &action);
  if (action.sa_handler != SIG_DFL) return;
  action.sa_handler = [](int /*signal*/) {};
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGPIPE, &action, nullptr);
}

void catch_interrupts() {
  signal_action noting{};
  noting.sa_handler = note_signal;
  noting.sa_flags = SA_RESTART;
  sigfillset(&noting.sa_mask);
  for (std::size_t i = 0; i < interrupts.size(); ++i) {
    signal_action& former = hold().former_actions[i];
    ::sigaction(interrupts[i], nullptr, &former);
    // A signal that was already ignored, as under nohup, stays ignored.
    if (former.sa_handler != SIG_IGN) ::sigaction(interrupts[i], &noting, nullptr);
  }
}

void restore_interrupts() {
  for (std::size_t i = 0; i < interrupts.size(); ++i) {
    ::sigaction(interrupts[i], &hold().former_actions[i], nullptr);
  }
}

// The program ends by the signal itself, so that its parent can tell what happened.
[[noreturn]] void end_by(int signal) {
  constexpr int shell_signal_status = 128;
  hold().ending = true;
  const auto routines = std::exchange(hold().before_exit, {});
  // The routine registered last runs first.
  std::for_each(routines.rbegin(), routines.rend(), [](auto routine) { routine(); });
  std::fflush(nullptr);
  raise_by_default(signal);
  // Reached only if the raised signal did not end the process, for instance because it is blocked.
  // SIGINT, number 2, gives 130.
  std::_Exit(shell_signal_status + signal);
}

}  // namespace

void Yield() {
  if (waiting_signal != 0 && !hold().ending) end_by(waiting_signal);
}

namespace task {

void hold_interrupts(void (*before_exit)()) {
  if (hold().depth++ == 0) {
    catch_interrupts();
    outlive_broken_pipes();
  }
  auto& routines = hold().before_exit;
  if (before_exit != nullptr && std::ranges::find(routines, before_exit) == routines.end()) {
    routines.push_back(before_exit);
  }
}

void release_interrupts() {
  if (hold().depth == 0 || --hold().depth > 0) return;
  // From here a new signal takes its former action; Yield then deals with one noted during the
  // hold.
  restore_interrupts();
  Yield();
  hold().before_exit.clear();
}

void sleep_for(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

}  // namespace task
}  // namespace qrx
