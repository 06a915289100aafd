// What the fault tests share: a seeded source of chance, text files to load, and a look at what a
// file's load left in the database.
//
// QRX_FAULT_ROUNDS sets how many rounds each test runs, QRX_FAULT_SEED where chance starts. A
// failure names the round, so that it can be run again with the same seed.
#pragma once

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cs_types.h"

namespace qrx::testing {

int fault_rounds(int by_default);
std::mt19937 seeded_chance();

// A whole number from `low` to `high`.
int chance_between(std::mt19937& chance, int low, int high);

// A text file of this many lines, each of a few words, none of them blank.
struct text_file {
  std::string name;
  std::vector<std::string> lines;
};
text_file invented_text(std::mt19937& chance, std::string name, int line_count);
void write_text(const text_file& file);

// The texts of a loaded file's constructs in the order of its chain; none when it is not loaded.
// A chain that runs longer than `limit` ends there.
std::vector<std::string> loaded_lines(cs_handle* db, std::string_view file_name, std::size_t limit);

}  // namespace qrx::testing
