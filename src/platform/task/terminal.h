#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qrx::task {

// A line of standard input, without its line end; nothing at the end of the input. At a terminal
// the prompt is shown first and what is typed is not. The terminal is put back as it was, also when
// a signal ends the program.
std::optional<std::string> read_hidden_line(std::string_view prompt);

}  // namespace qrx::task
