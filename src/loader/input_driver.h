// Runs a program's work once for each of its input files.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "loader/options.h"
#include "platform/owner.h"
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

// A name that a wildcard matched. The matches of one expansion come in the order in which the
// directory search gives them, and all carry the number of that expansion.
struct file_match_node {
  int list_number = 0;
  file_match_node* next = nullptr;
  std::string name;  // without the pattern's directory prefix
};

// Frees the node and all that follow it. False for null.
bool free_file_matches(file_match_node* node);

using file_match_list = owner<file_match_node, free_file_matches>;

// The first name that matches the pattern, with the list of all of them; nothing, and an empty
// list, when no name matches. Each call numbers its list anew.
std::optional<std::string> expand_wildcard(std::string_view pattern, file_match_list& list);

// Drops the list's first match and gives the next one; nothing once the list is empty. A next match
// of another expansion means that the list is broken: the program then ends at once, with status
// 1, after the message `broken_match_list`.
std::optional<std::string> next_file_match(file_match_list& list);

// The first word of a list file's next line that has one; nothing at the end of the list.
std::optional<std::string> read_list_word(std::FILE* list);

}  // namespace qrx
