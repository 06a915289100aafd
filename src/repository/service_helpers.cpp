#include "repository/service_helpers.h"

#include "platform/dos/directory.h"
#include "platform/dos/paths.h"
#include "platform/dos/stream.h"
#include "support/kr_error.h"
#include "support/kr_text.h"

namespace qrx {

bool copy_text_file(std::string_view source, std::string_view destination) {
  const std::string copy_path = dos::is_directory(destination)
                                    ? dos::join_path(destination, dos::base_name(source))
                                    : std::string(destination);
  const dos::stream from = dos::open_stream(source, dos::stream_mode::read);
  if (!from || dos::is_same_file(source, copy_path)) return false;
  dos::stream to = dos::open_stream(copy_path, dos::stream_mode::write);
  if (!to) return false;

  constexpr std::size_t piece_size = 199;
  while (const auto piece = dos::read_text_line(from.get(), piece_size)) {
    if (!dos::write_text(to.get(), *piece)) return false;
  }
  return std::ferror(from.get()) == 0 && dos::close_stream(to.release());
}

report_result service_report(std::string_view log_file, std::string_view format,
                             format_arguments arguments) {
  if (format.empty()) return report_result::no_format;
  const std::string message = format_text(format, arguments).substr(0, max_service_text);
  if (message.empty()) return report_result::reported;

  print_console("%s", {message});
  if (!log_file.empty()) {
    const dos::stream log = dos::open_stream(log_file, dos::stream_mode::append);
    if (log) dos::write_text(log.get(), message);
  }
  return report_result::reported;
}

int trim_right(std::string& text) {
  if (text.empty()) return 1;
  text.resize(trim_end(text, " \t\r\n").size());
  return text.empty() ? 0 : static_cast<unsigned char>(text.back());
}

int service_placeholder(void* /*first*/, void* /*second*/, void* /*third*/) { return 0; }

}  // namespace qrx
