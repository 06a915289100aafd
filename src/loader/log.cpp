/*
 * Formats texts for the log or a caller's buffer; `write_to_log` looks up the stream at each call,
 * so opening or closing `log_stream` takes effect with the next text.
 */
#include "loader/log.h"

#include <cstdio>

namespace qrx {
namespace {

void write_to_log(std::string_view text) {
  std::FILE* log = log_stream ? log_stream.get() : stdout;
  dos::write_text(log, text);
  std::fflush(log);
}

}  // namespace

std::size_t log_printf(std::string_view format, format_arguments arguments) {
  const std::string text = format_text(format, arguments);
  write_to_log(text);
  return text.size();
}

void log_printf_to(const text_target& target, std::string_view format, format_arguments arguments) {
  const std::string text = format_text(format, arguments);
  // Keeps the subtraction from wrapping, even for size 0. With size 10 and 7 characters held, at
  // most 2 more fit.
  if (target.buffer != nullptr && target.buffer->size() < target.size) {
    target.buffer->append(text, 0, target.size - 1 - target.buffer->size());
  }
  if (target.logged) write_to_log(text);
}

}  // namespace qrx
