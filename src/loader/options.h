// The options that all loader-style programs share. An option begins with '-' or '/', and only its
// first letter counts, in either case:
//
//   -TYPE type   -FILE list   -LOG file   -REPOS name   -USER owner   -OUTPUT file
//   -SYNTAX   -K   -M<threshold>   -HELP
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/kr_parser.h"
#include "support/kr_reader.h"

namespace qrx {

// The settings of a run. The options LOG and M set `log_stream` and `message_threshold`.
struct loader_settings {
  std::string program_name;
  std::optional<std::string> program_directory;  // with its final separator
  std::string file_type;
  std::string repository_name;  // the option REPOS, else the variable TDX, else "TDX"
  std::string owner;            // the option USER; each program gives it a meaning of its own
  bool syntax_only = false;
  bool k_flag = false;

  // While a file is parsed with a grammar. The lexer and the actions keep these up to date.
  KR_PARSER* current_parser = nullptr;
  KR_INPUT* current_input = nullptr;
  const KR_SYMBOL* last_token = nullptr;
};

inline loader_settings loader_options;

enum class input_form { file_arguments = 0xFC, list_file = 0xFD };

// The input files of a run.
struct input_spec {
  input_form form = input_form::file_arguments;
  std::vector<std::string> names;  // the file arguments, or the name of the list file
};

// Loads the program's messages and fills `loader_options` afresh. The first argument is the
// program's path. Nothing when there is no work to do; the log then says why.
std::optional<input_spec> parse_loader_options(std::span<const std::string> arguments);

void print_usage();

// The library's error handler: logs where the last token stood, once for each error.
void report_syntax_error(std::string_view text);

}  // namespace qrx
