// Undo journals written by hand, as docs/file-format.md lays them out, for the tests of what a
// recovery does with one that someone else wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qrx::testing {

enum class journal_kind : std::uint32_t { first_area = 1, length = 2, bytes = 3, made = 4 };

struct journal_entry {
  journal_kind kind = journal_kind::bytes;
  std::int64_t place = 0;  // where the bytes were, or the old length
  std::uint32_t area = 0;  // the place in the chain of areas
  std::string bytes;
};

// A journal whose unit 1 is open, with those records, each whole by its check.
std::string forged_journal(const std::vector<journal_entry>& records);

// The first record of a unit, which names the first area.
inline journal_entry first_area_named(std::string name) {
  return {.kind = journal_kind::first_area, .bytes = std::move(name)};
}

}  // namespace qrx::testing
