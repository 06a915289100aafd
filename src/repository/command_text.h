// Putting texts from outside into a command without changing how it is split into arguments.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrx {

// The command of exactly these arguments. Nothing when one of them cannot be quoted.
std::optional<std::string> join_arguments(const std::vector<std::string>& arguments);

// Replaces blanks and quotes by control characters, so the text can be put anywhere in a command.
// Nothing for a text that has a control character of its own.
std::optional<std::string> mask_separators(std::string_view text);

// Turns them back, and quotes the arguments that then need it. A command without any is left as it
// is. Nothing when an argument cannot be quoted.
std::optional<std::string> unmask_command(std::string_view command);

}  // namespace qrx
