/*
 * Gives the fault tests repeatable randomness and texts to load. The environment sets the number
 * of rounds and the seed; one generator, passed by reference, then feeds each draw, so the order
 * of calls decides the outcome. A text made here is written to disk for a loader and can be read
 * back line by line from the repository for comparison.
 */
#include "fault_rounds.h"

#include <cstdlib>

#include "engine/cs_records.h"
#include "repository/component_data.h"
#include "repository/component_model.h"
#include "repository/navigation.h"
#include "testing/scratch_directory.h"

namespace qrx::testing {
namespace {

int number_from(const char* variable, int by_default) {
  const char* given = std::getenv(variable);
  // Empty counts as unset. Text that does not begin with a number is read as 0, not as the
  // default.
  return given != nullptr && *given != '\0' ? std::atoi(given) : by_default;
}

}  // namespace

int fault_rounds(int by_default) { return number_from("QRX_FAULT_ROUNDS", by_default); }

std::mt19937 seeded_chance() {
  return std::mt19937(static_cast<std::mt19937::result_type>(number_from("QRX_FAULT_SEED", 1)));
}

int chance_between(std::mt19937& chance, int low, int high) {
  // Both ends are included, and low must not exceed high.
  return std::uniform_int_distribution<int>(low, high)(chance);
}

text_file invented_text(std::mt19937& chance, std::string name, int line_count) {
  static const std::vector<std::string> words{"MOVE", "WS-TOTAL", "TO",    "PERFORM",  "ADD",
                                              "IF",   "ELSE",     "SPACE", "CUSTOMER", "1"};
  text_file file{std::move(name), {}};
  for (int line = 0; line < line_count; ++line) {
    std::string text = words[static_cast<std::size_t>(chance_between(chance, 0, 9))];
    for (int word = chance_between(chance, 0, 6); word > 0; --word) {
      text += ' ' + words[static_cast<std::size_t>(chance_between(chance, 0, 9))];
    }
    file.lines.push_back(text);
  }
  return file;
}

void write_text(const text_file& file) {
  std::string content;
  for (const std::string& line : file.lines) content += line + "\r\n";
  write_file(file.name, content);
}

std::vector<std::string> loaded_lines(cs_handle* db, std::string_view file_name,
                                      std::size_t limit) {
  const auto& model = component_schema;
  std::vector<std::string> texts;
  dbkey record = cs_find(db, model.SourceFile, file_name);
  // The limit ends the walk even if damaged links form a ring. A caller that passes one more than
  // it expects also sees a surplus record.
  while (record != 0 && texts.size() < limit &&
         (record = first_related(db, record, model.hasNext)) != 0) {
    texts.push_back(read_construct(db, record).value_or(construct_data{.text = "?"}).text);
  }
  return texts;
}

}  // namespace qrx::testing
