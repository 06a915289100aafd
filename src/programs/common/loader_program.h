// The main function that the text loader and the unload, relink and extract programs share.
#pragma once

#include <string>
#include <string_view>

#include "platform/task/start.h"

namespace qrx {

enum class file_outcome {
  done,    // also after warnings, and after errors about single records
  failed,  // the repository or a file could not be used; a message has said so
};

// A program's work on one input file. It opens its own session, and closes it before it returns.
using file_routine = file_outcome (*)(std::string_view file_name);

// What sets the programs that share the main function apart.
struct loader_program {
  file_routine process_file;
  bool has_syntax_run = false;  // -S reads the files and changes nothing; elsewhere it is refused
  bool yields_at_end = true;
};

// Parses the loader options, sets the engine's parameters and runs the routine on each input file.
// A fault of the engine in the course of a file is reported here, as a fatal message.
//
// The exit status is 1 for a command line that is refused, for a list file or wildcard that gives
// no file, and when any file failed, met such a fault or drew a message above `severity::error`.
int run_loader_program(const task::start_values& start, const loader_program& program);

// The name by which the repository knows an input file: its base name in capitals.
std::string source_file_name(std::string_view file_name);

}  // namespace qrx
