// Linked into the test copies of the programs, and never into an installed one, so that no user can
// set it off: the program ends itself with SIGKILL, with no clean-up at all, just before its nth
// write to a file.
//
//   QRX_KILL_AT_WRITE=n   the write at which it dies, 1 for the first
//   QRX_COUNT_WRITES=f    when it ends of itself, it writes into f how many writes it made
#include <csignal>
#include <cstdlib>
#include <fstream>

#include "platform/dos/file.h"

namespace {

long writes = 0;
const char* count_file = nullptr;

void write_count() { std::ofstream(count_file) << writes << '\n'; }

const bool armed = [] {
  const char* kill_at = std::getenv("QRX_KILL_AT_WRITE");
  const long fatal_write = kill_at != nullptr ? std::atol(kill_at) : 0;
  count_file = std::getenv("QRX_COUNT_WRITES");
  if (count_file != nullptr) std::atexit(write_count);
  qrx::dos::set_transfer_fault([fatal_write](qrx::dos::transfer kind) {
    if (kind == qrx::dos::transfer::write && ++writes == fatal_write) std::raise(SIGKILL);
    return false;
  });
  return true;
}();

}  // namespace
