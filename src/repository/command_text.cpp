/*
 * Builds command lines from arguments and hides blanks and quotes inside a text until the command
 * has been split.
 */
#include "repository/command_text.h"

#include <algorithm>

#include "platform/task/command_line.h"

namespace qrx {
namespace {

// The two strings pair up by position: blank with 1, double quote with 2, single quote with 3.
// They must keep equal length and order.
constexpr std::string_view separators = " \"'";
constexpr std::string_view masks = "\x01\x02\x03";

// `to` must be at least as long as `from`, since it is indexed by the position found there.
std::string translated(std::string_view text, std::string_view from, std::string_view to) {
  std::string result(text);
  for (char& c : result) {
    if (const std::size_t at = from.find(c); at != std::string_view::npos) c = to[at];
  }
  return result;
}

}  // namespace

std::optional<std::string> join_arguments(const std::vector<std::string>& arguments) {
  std::string command;
  for (const std::string& argument : arguments) {
    const std::optional<std::string> quoted = task::quote_argument(argument);
    if (!quoted) return std::nullopt;
    if (!command.empty()) command += ' ';
    command += *quoted;
  }
  return command;
}

std::optional<std::string> mask_separators(std::string_view text) {
  // As a signed char, a byte above 127 would be negative and count as a control character.
  if (std::ranges::any_of(text, [](unsigned char c) { return c < ' '; })) return std::nullopt;
  return translated(text, separators, masks);
}

std::optional<std::string> unmask_command(std::string_view command) {
  if (command.find_first_of(masks) == std::string_view::npos) return std::string(command);
  std::vector<std::string> arguments = task::split_arguments(command);
  // Splitting comes first, so a restored blank stays inside its argument.
  for (std::string& argument : arguments) argument = translated(argument, masks, separators);
  return join_arguments(arguments);
}

}  // namespace qrx
