// Numbered messages. The caller names a number, a severity and the arguments; the text and a
// severity of its own come from the message file. Both severities raise `kr_max_severity`, and the
// file's decides whether the message is printed and as what:
//
//   WARNING 62: PAY.CBL is already loaded, and the text goes on in lines of 79
//               columns under a hanging indent.
//
// Nothing here fails: without its text a message is printed as its class and number alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "loader/log.h"
#include "loader/message_numbers.h"
#include "support/kr_error.h"
#include "support/kr_format.h"

namespace qrx {

// Tells the place of a check in a message: its source line.
enum class locator : int {};

// The caller's line. As a default argument it is the line of that routine's caller.
constexpr locator here(int line = __builtin_LINE()) { return locator{line}; }

// A message is printed when the message file gives it at least this severity.
inline severity message_threshold = severity::information;

// Prints a message to the log.
void kr_msg_log(message number, severity level, format_arguments arguments = {});

// For a message whose cause another message gives: raises `kr_max_severity` as the message would,
// and prints nothing.
void kr_msg_withhold(message number, severity level);

struct message_output {
  // Appended to in place of the log, unless it is empty or cannot be opened.
  std::string_view log_file;
  text_target target;  // its buffer is emptied first
  bool ends_line = true;
};

// Prints a message elsewhere: `kr_msg_out({.log_file = log}, message::usage, level, {name})`.
void kr_msg_out(const message_output& output, message number, severity level,
                format_arguments arguments = {});

// Prints a text of the caller's own, wrapped like a message but without prefix or indent.
void kr_msg_out(const message_output& output, std::string_view format, severity level,
                format_arguments arguments = {});

// After a message that a database could not be opened: why its journal was refused, when it was,
// wrapped like a message. Prints nothing otherwise.
void report_journal_refusal(severity level, const message_output& output = {});

// Whether a message of this severity makes the run a failure.
constexpr bool is_failure_severity(severity level) { return level > severity::error; }

// Whether a fatal message has been issued, after which no more work is done.
inline bool run_is_stopped() { return kr_max_severity >= severity::fatal; }

inline constexpr std::string_view message_file_name = "loader.msg";

// Indexes a message file. A failure is explained in the log and leaves no index.
bool kr_msg_load(std::string_view path);

// Drops the index, if the name is part of the path it was made from.
void kr_msg_unload(std::string_view name);

// Loads the message file that lies beside a program, and gives that directory. Nothing, and no
// word in the log, when the directory cannot be found.
std::optional<std::string> load_program_messages(std::string_view program_path);

}  // namespace qrx
