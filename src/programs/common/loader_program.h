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

// Parses the loader options, sets the engine's parameters and runs the routine on each input file.
// A fault of the engine in the course of a file is reported here, as a fatal message. Unless told
// otherwise, the program yields once before it ends.
//
// The exit status is 1 for a command line that is refused, for a list file or wildcard that gives
// no file, and when any file failed, met such a fault or drew a message above `severity::error`.
enum class final_yield { yes, no };
int run_loader_program(const task::start_values& start, file_routine process_file,
                       final_yield yield = final_yield::yes);

// The name by which the repository knows an input file: its base name in capitals.
std::string source_file_name(std::string_view file_name);

}  // namespace qrx
