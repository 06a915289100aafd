/*
 * Splits one command line into arguments and quotes a single argument so that it survives that
 * splitting. The splitter eats a view from its front, one argument per round; both directions
 * share the same sets of blanks and quotes, which must stay in step.
 */
#include "platform/task/command_line.h"

#include <algorithm>

namespace qrx::task {
namespace {

constexpr std::string_view blanks = " \t\n\v\f\r";
constexpr std::string_view quotes = "\"'";

bool begins_with_quote(std::string_view text) { return text.find_first_of(quotes) == 0; }

// Cuts off the text before the first of the enders, and that ender too.
std::string_view take_until(std::string_view& line, std::string_view enders) {
  const std::string_view taken = line.substr(0, line.find_first_of(enders));
  // No ender is left when the text runs to the end of the line; the limit keeps the removal within
  // the view.
  line.remove_prefix(std::min(taken.size() + 1, line.size()));
  return taken;
}

}  // namespace

std::vector<std::string> split_arguments(std::string_view command_line) {
  std::vector<std::string> arguments;
  for (;;) {
    const std::size_t start = command_line.find_first_not_of(blanks);
    if (start == std::string_view::npos) return arguments;
    command_line.remove_prefix(start);

    std::string_view enders = blanks;
    if (begins_with_quote(command_line)) {
      enders = command_line.substr(0, 1);
      command_line.remove_prefix(1);
    }
    arguments.emplace_back(take_until(command_line, enders));
  }
}

std::optional<std::string> quote_argument(std::string_view argument) {
  const bool has_blank = argument.find_first_of(blanks) != std::string_view::npos;
  // An empty argument has to be quoted, or it would vanish among the blanks. A'B passes as it is.
  if (!argument.empty() && !has_blank && !begins_with_quote(argument)) return std::string(argument);
  for (const char quote : quotes) {
    if (argument.find(quote) == std::string_view::npos) {
      return quote + std::string(argument) + quote;
    }
  }
  return std::nullopt;
}

}  // namespace qrx::task
