// The message file and its index. A message is a numbered line and the lines that follow it:
//
//   62 any remark [5] The text, a printf format. A line that ends in a backslash
//       is joined to the next; otherwise that starts a new line.
//   .   A leading dot keeps the blanks after it, and no line is broken at them.
//
// The number is 0 to 1000, and the bracket holds the severity. Lines numbered 0 are remarks. Blank
// lines belong between messages only.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "support/kr_error.h"

namespace qrx {

// Stands in a text for a blank that is neither dropped nor used as a break.
inline constexpr char protected_blank = '\0';

struct message_text {
  std::string number;  // as the file spells it
  severity level = severity::none;
  std::string format;
  std::size_t indent = 0;  // the protected blanks that the text starts with
};

// The lines of a message in the loaded file. None when no file is loaded, and, after a complaint in
// the log, when the message is not in it or the file can no longer be read.
std::vector<std::string> read_message_lines(int number);

// Nothing when the first line lacks its brackets.
std::optional<message_text> parse_message(const std::vector<std::string>& lines);

}  // namespace qrx
