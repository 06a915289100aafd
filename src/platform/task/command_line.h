// The one text in which a program receives its arguments.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrx::task {

// White space separates arguments. One that begins with ' or " runs to the next such character or
// to the end of the line, and the quotes are not part of it; elsewhere a quote is ordinary.
std::vector<std::string> split_arguments(std::string_view command_line);

// The text that `split_arguments` reads as exactly this argument. Nothing when there is none: the
// argument needs quoting and holds both quote characters.
std::optional<std::string> quote_argument(std::string_view argument);

}  // namespace qrx::task
