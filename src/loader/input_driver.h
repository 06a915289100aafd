// Runs a program's work once for each of its input files.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "loader/options.h"
#include "support/kr_parser.h"

namespace qrx {

enum class input_mode {
  parse = 333,      // each file goes through `parse_input_file`
  call_back = 444,  // each file goes to the call-back, whose result is not used
};

using file_callback = std::function<bool(std::string_view file_name)>;

enum class driver_result {
  done = 0,
  failed = 1,         // `kr_max_severity` is above `error`
  input_missing = 2,  // a wildcard without a match, or an unreadable list file, ended the run
};

// Handles the files in order, until a fatal message. Then it ends the run: it clears an in-use mark
// that is still set, unloads the messages and closes the log.
driver_result process_input_files(input_mode mode, const std::optional<input_spec>& inputs,
                                  const file_callback& callback, kr_lexer lexer = nullptr,
                                  kr_action action = nullptr);

// Opens the file and a parser for the grammar that is named after the program, and parses the file
// if the call-back then accepts it. False when it was not parsed.
bool parse_input_file(std::string_view file_name, const file_callback& callback, kr_lexer lexer,
                      kr_action action);

// The files that match, each under the pattern's own directory prefix.
std::vector<std::string> expand_wildcard(std::string_view pattern);

// The first word of a list file's next line that has one; nothing at the end of the list.
std::optional<std::string> read_list_word(std::FILE* list);

}  // namespace qrx
