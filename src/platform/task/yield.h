// Where a task can be interrupted.
#pragma once

#include <chrono>

namespace qrx {

// Ends the program if SIGINT, SIGTERM or SIGHUP arrived while interrupts were held.
void Yield();

namespace task {

// Between these two calls, which nest, those signals take effect only at `Yield` or at the last
// release; `before_exit` then runs first. A second signal ends the program at once.
//
// From the first hold until the program ends, writing to a pipe that nobody reads is a write error
// and no more. So `qrxcic *.txt | head` loses messages, but loads every file.
void hold_interrupts(void (*before_exit)() = nullptr);
void release_interrupts();

void sleep_for(std::chrono::milliseconds duration);

}  // namespace task
}  // namespace qrx
