#include "support/kr_error.h"

#include <cstdlib>
#include <string>

#include "platform/dos/stream.h"
#include "support/kr_symbol.h"

namespace qrx {
namespace {

// The streams stay open until the program ends.
struct reporting_state {
  kr_error_handler handler = nullptr;
  std::FILE* library_errors = nullptr;
  std::string debug_file_name;
  std::FILE* debug_file = nullptr;
  bool debug_file_failed = false;
};

reporting_state& reporting() {
  // Never destroyed, so that a destructor that runs at exit can still report.
  static auto& state = *new reporting_state;
  return state;
}

// A diagnostic matters most when the program is about to die.
void write_through(std::FILE* stream, std::string_view text) {
  dos::write_text(stream, text);
  std::fflush(stream);
}

std::FILE* debug_stream() {
  reporting_state& state = reporting();
  if (state.debug_file != nullptr || state.debug_file_name.empty() || state.debug_file_failed) {
    return state.debug_file;
  }
  state.debug_file = dos::open_stream(state.debug_file_name, dos::stream_mode::write).release();
  if (state.debug_file == nullptr) {
    write_through(stdout, formatted("WARNING: Cannot open debug file %s\n", state.debug_file_name));
    kr_debug = false;
    state.debug_file_failed = true;
  }
  return state.debug_file;
}

void report(std::string_view message, std::string_view stream_ending) {
  if (reporting().handler != nullptr) {
    reporting().handler(message);
  } else {
    kr_errprintf("%s%s", {message, stream_ending});
  }
}

void report_unexpected(const KR_SYMBOL& token) {
  report(formatted("...ERROR occurred near '%s', line %d\n", symbol_text(&token), token.line), "");
  kr_debug_printf("kr_error: occurred token of type %d: '%s'  near line %d\n",
                  {token.type, symbol_text(&token), token.line});
}

}  // namespace

void kr_set_error_handler(kr_error_handler handler) { reporting().handler = handler; }

void kr_clear_error_handler() { reporting().handler = nullptr; }

void kr_error(const KR_SYMBOL* token, std::string_view format, format_arguments arguments) {
  ++kr_error_count;
  if (format == "syntax error") {
    report_unexpected(token != nullptr ? *token : KR_SYMBOL{});
  } else {
    report(format_text(format, arguments), "\n");
  }
}

std::FILE* kr_open_library_error_file() {
  std::FILE*& stream = reporting().library_errors;
  if (stream == nullptr) stream = dos::open_stream("KR_DEBUG", dos::stream_mode::write).release();
  return stream;
}

std::FILE* kr_library_error_stream() { return reporting().library_errors; }

void kr_errprintf(std::string_view format, format_arguments arguments) {
  if (std::FILE* stream = kr_library_error_stream()) {
    write_through(stream, format_text(format, arguments));
  }
}

void krlib_error(std::string_view format, format_arguments arguments) {
  kr_errprintf("krlib_error: Internal KRLIB Error: %s\n\n", {format_text(format, arguments)});
}

std::string_view kr_set_debug_file(std::string_view name) {
  return reporting().debug_file_name = name;
}

void kr_debug_printf(std::string_view format, format_arguments arguments) {
  if (std::FILE* stream = debug_stream()) write_through(stream, format_text(format, arguments));
}

void print_console(std::string_view /*format*/, format_arguments /*arguments*/) {}

void kr_exit(int code) { std::exit(code == 1 ? EXIT_FAILURE : EXIT_SUCCESS); }

void kr_abort(std::string_view format, format_arguments arguments) {
  kr_errprintf("kr_abort: %s\n", {format_text(format, arguments)});
  kr_exit(1);
}

}  // namespace qrx
