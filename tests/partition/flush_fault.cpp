/*
 * Replaces fsync throughout the test program: flush_fault is given the descriptor's path and
 * decides between success and EIO, and nothing is really flushed.
 */
#include "partition/flush_fault.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace qrx::testing {

std::function<bool(const std::filesystem::path&)> flush_fault;

}  // namespace qrx::testing

// Takes the place of the host's.
extern "C" int fsync(int descriptor) {
  if (!qrx::testing::flush_fault) return 0;
  std::filesystem::path path =
      std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(descriptor));
  const std::string name = path.filename();
  // Linux shows a file without a name as, for example, "#123 (deleted)".
  if (name.starts_with('#') && name.ends_with(" (deleted)")) {
    path.replace_filename(qrx::testing::unnamed_file);
  }
  if (!qrx::testing::flush_fault(path)) return 0;
  errno = EIO;
  return -1;
}
