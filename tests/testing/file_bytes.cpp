/*
 * Goes through both sets in order of name, first the wanted files for one that is missing or
 * differs, then the found ones for a name that was not wanted.
 */
#include "testing/file_bytes.h"

#include <algorithm>

namespace qrx::testing {

::testing::AssertionResult same_files(const file_bytes& found, const file_bytes& wanted) {
  for (const auto& [name, bytes] : wanted) {
    const auto there = found.find(name);
    if (there == found.end()) return ::testing::AssertionFailure() << name << " is missing";
    if (there->second == bytes) continue;
    // If one is the start of the other, the shorter length is given: "ab" against "abc" differs at
    // byte 2.
    const auto differ = std::ranges::mismatch(there->second, bytes);
    return ::testing::AssertionFailure()
           << name << " differs at byte " << differ.in1 - there->second.begin() << " of "
           << there->second.size() << " (wanted " << bytes.size() << ")";
  }
  for (const auto& [name, bytes] : found) {
    if (!wanted.contains(name)) return ::testing::AssertionFailure() << name << " is left";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace qrx::testing
