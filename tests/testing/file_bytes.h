// The bytes of a few files, by name, for the tests that compare what a change left.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace qrx::testing {

using file_bytes = std::map<std::string, std::string>;

// Both hold the same files with the same bytes; else names the first file, and the first byte in
// it, that differs, or a file that is missing or left.
::testing::AssertionResult same_files(const file_bytes& found, const file_bytes& wanted);

}  // namespace qrx::testing
