// Flushes to the disk, seen and failed at will: the test program takes the place of the host's
// `fsync`.
#pragma once

#include <filesystem>
#include <functional>

namespace qrx::testing {

// While set, it is told of each file or directory that is flushed, and true makes the flush fail.
extern std::function<bool(const std::filesystem::path&)> flush_fault;

}  // namespace qrx::testing
