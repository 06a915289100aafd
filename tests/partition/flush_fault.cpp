#include "partition/flush_fault.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace qrx::testing {

std::function<bool(const std::filesystem::path&)> flush_fault;

}  // namespace qrx::testing

// Takes the place of the host's.
extern "C" int fsync(int descriptor) {
  const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
  if (!qrx::testing::flush_fault ||
      !qrx::testing::flush_fault(std::filesystem::read_symlink(link))) {
    return 0;
  }
  errno = EIO;
  return -1;
}
