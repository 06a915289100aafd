#include "support/kr_lock.h"

#include "platform/task/yield.h"

namespace qrx {
namespace {

constexpr int retries = 10;
constexpr std::chrono::seconds pause_between_tries{1};

}  // namespace

bool kr_lock(dos::file& file, lock_mode mode, std::int64_t length) {
  if (mode == lock_mode::unlock) return dos::unlock_range(file, length);
  for (int tries_left = mode == lock_mode::wait ? retries : 0;; --tries_left) {
    if (dos::lock_range(file, length)) return true;
    if (tries_left == 0) return false;
    task::sleep_for(pause_between_tries);
  }
}

}  // namespace qrx
