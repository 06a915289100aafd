// Damage that hides a record from a search by name and leaves it in place.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "testing/raw_database.h"
#include "testing/scratch_directory.h"

namespace qrx::testing {

// Empties the hash table's entry for the name in the closed database REPOS, so that no record of
// that name, nor any other of its bucket, is found.
inline void unlist_name(std::string_view name) {
  const raw::database database = raw::read_database("REPOS");
  std::string padded(name.substr(0, 256));
  padded.resize((padded.size() + 3) / 4 * 4, '\0');
  const auto byte = [&](std::size_t at) {
    return std::uint32_t{static_cast<unsigned char>(padded[at])};
  };
  std::uint32_t sum = 0;
  for (std::uint32_t i = 1; i <= padded.size() / 4; ++i) {
    const std::size_t at = 4 * (i - 1);
    const std::uint32_t word =
        byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 | byte(at + 3) << 24;
    sum += word / i + word * i;
  }
  const std::size_t bucket = sum % database.buckets.size();
  ASSERT_NE(database.buckets[bucket], 0U);
  std::string bytes = read_file("REPOS.mdb");
  bytes.replace(database.page_size + 4 * bucket, 4, 4, '\0');
  write_file("REPOS.mdb", bytes);
}

}  // namespace qrx::testing
