// Flushes to the disk, seen and failed at will: the test program takes the place of the host's
// `fsync`.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace qrx::testing {

// While set, it is told of each file or directory that is flushed, and true makes the flush fail.
extern std::function<bool(const std::filesystem::path&)> flush_fault;

// The name by which it is told of a file that is flushed before it has a name of its own: a new
// area, which is named once it is whole.
inline const std::string unnamed_file = "(a file without a name yet)";

}  // namespace qrx::testing
