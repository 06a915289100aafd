// Linked into the test copies of the programs, and never into an installed one, so that no user can
// set it off: the program ends itself with SIGKILL, with no clean-up at all, just before its nth
// write to a file, or has that write fail as on a full disk.
//
//   QRX_KILL_AT_WRITE=n   the write at which it dies, 1 for the first
//   QRX_FAIL_AT_WRITE=n   the write that fails, and the program goes on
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
  const char* fail_at = std::getenv("QRX_FAIL_AT_WRITE");
  const long failed_write = fail_at != nullptr ? std::atol(fail_at) : 0;
  count_file = std::getenv("QRX_COUNT_WRITES");
  if (count_file != nullptr) std::atexit(write_count);
  qrx::dos::set_transfer_fault([fatal_write, failed_write](qrx::dos::transfer kind) {
    if (kind != qrx::dos::transfer::write) return false;
    if (++writes == fatal_write) std::raise(SIGKILL);
    return writes == failed_write;
  });
  return true;
}();

}  // namespace
