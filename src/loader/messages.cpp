#include "loader/messages.h"

#include <algorithm>
#include <array>
#include <utility>

#include "loader/message_file.h"
#include "platform/dos/journal.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

constexpr std::size_t line_width = 79;

// A message of this file severity that is not printed is named in the message `message_withheld`.
constexpr severity announced_when_withheld{2};

// How deeply the calls of one printer may nest before it drops their messages.
constexpr int deepest_nesting = 2;

struct {
  int log = 0;
  int out = 0;
} nesting;

struct message_class {
  severity lowest;
  std::string_view prefix;
  std::string_view fallback;  // for a message whose text is not to be had
};

constexpr std::array<message_class, 4> message_classes{{
    {severity::error, "ERROR %s: ", "ERROR %d\n"},
    {severity::warning, "WARNING %s: ", "WARNING: %d\n"},
    {severity::information, "INFO %s: ", "INFO: %d\n"},
    {severity::none, "", ""},
}};

const message_class& class_of(severity level) {
  return *std::find_if(message_classes.begin(), message_classes.end() - 1,
                       [&](const message_class& row) { return level >= row.lowest; });
}

void raise_severity(severity level) { kr_max_severity = std::max(kr_max_severity, level); }

// Removes from the text as many of its words as fit on a line, and what separates them from the
// next line. A word that fills the line alone is broken at the width.
std::string_view take_line(std::string_view& text, std::size_t width) {
  std::string_view line = text_before(text, '\n');
  if (line.size() > width) {
    const std::size_t blank = line.rfind(' ', width);
    const std::string_view words =
        blank == std::string_view::npos ? "" : trim_end(line.substr(0, blank), " ");
    line = words.empty() ? line.substr(0, width) : words;
  }
  text = trim_start(text.substr(line.size()), " \t");
  if (text.starts_with('\n')) text = trim_start(text.substr(1), " \t");
  return line;
}

void print_wrapped(const message_output& output, std::string_view text, std::size_t indent) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  indent = std::min(indent, line_width - 1);
  std::string margin;
  do {
    std::string line(take_line(text, line_width - margin.size()));
    std::ranges::replace(line, protected_blank, ' ');
    const bool ends_line = output.ends_line || !text.empty();
    log_printf_to(output.target, "%s%s%s", {margin, line, ends_line ? "\n" : ""});
    margin.assign(indent, ' ');
  } while (!text.empty());
}

// Returns whether the message was withheld in a way that must be announced.
bool print_numbered(const message_output& output, message number, severity level,
                    format_arguments arguments) {
  const std::vector<std::string> lines = read_message_lines(static_cast<int>(number));
  if (lines.empty()) {
    log_printf_to(output.target, class_of(level).fallback, {number});
    return false;
  }
  const std::optional<message_text> text = parse_message(lines);
  if (!text) return false;
  raise_severity(text->level);
  if (text->level < message_threshold) return text->level == announced_when_withheld;

  const std::string prefix = formatted(class_of(text->level).prefix, text->number);
  print_wrapped(output, prefix + format_text(text->format, arguments),
                prefix.size() + text->indent);
  return false;
}

// Runs `print` with the output made ready for it.
template <class Print>
void print_to(const message_output& output, severity level, Print print) {
  raise_severity(level);
  if (output.target.buffer != nullptr) output.target.buffer->clear();
  dos::stream other_log;
  if (!output.log_file.empty()) {
    other_log = dos::open_stream(output.log_file, dos::stream_mode::append);
  }
  const bool redirected = other_log != nullptr;
  if (redirected) std::swap(log_stream, other_log);
  print();
  if (redirected) std::swap(log_stream, other_log);
}

void issue(int& depth, const message_output& output, message number, severity level,
           format_arguments arguments) {
  if (depth >= deepest_nesting) return;
  ++depth;
  bool withheld = false;
  print_to(output, level, [&] { withheld = print_numbered(output, number, level, arguments); });
  if (withheld) issue(depth, {}, message::message_withheld, severity::error, {number});
  --depth;
}

}  // namespace

void kr_msg_log(message number, severity level, format_arguments arguments) {
  issue(nesting.log, {}, number, level, arguments);
}

void kr_msg_withhold(message number, severity level) {
  raise_severity(level);
  const std::vector<std::string> lines = read_message_lines(static_cast<int>(number));
  if (lines.empty()) return;
  if (const std::optional<message_text> text = parse_message(lines)) raise_severity(text->level);
}

void kr_msg_out(const message_output& output, message number, severity level,
                format_arguments arguments) {
  issue(nesting.out, output, number, level, arguments);
}

void kr_msg_out(const message_output& output, std::string_view format, severity level,
                format_arguments arguments) {
  print_to(output, level, [&] { print_wrapped(output, format_text(format, arguments), 0); });
}

void report_journal_refusal(severity level, const message_output& output) {
  const std::string& why = dos::journal_refusal();
  if (!why.empty()) kr_msg_out(output, "%s", level, {why});
}

}  // namespace qrx
