// How the library reports, traces and stops. Its own diagnostics are silent until a program opens
// the library error stream or names a debug file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "support/kr_format.h"

namespace qrx {

struct KR_SYMBOL;

// A message file may give a message any severity; these are the ones that programs pass.
enum class severity : std::int16_t {
  none = 0,
  information = 3,
  warning = 5,
  error = 7,
  fatal = 10,  // no further input is processed
};

// The highest message severity of the run.
inline severity kr_max_severity = severity::none;

// Counts the calls of `kr_error`.
inline int kr_error_count = 0;

// Whether the parser driver and the construct store write trace lines.
inline bool kr_debug = false;

using kr_error_handler = void (*)(std::string_view message);
void kr_set_error_handler(kr_error_handler handler);
void kr_clear_error_handler();

// Reports an error of the grammar run time to the handler, or without one to the library error
// stream. The format "syntax error" is reported with the token's text and line.
void kr_error(const KR_SYMBOL* token, std::string_view format, format_arguments arguments = {});

// Opens KR_DEBUG in the current directory as the library error stream, unless one is open already.
std::FILE* kr_open_library_error_file();

// Null until it is opened.
std::FILE* kr_library_error_stream();

// Write to the library error stream.
void kr_errprintf(std::string_view format, format_arguments arguments = {});
void krlib_error(std::string_view format, format_arguments arguments = {});

// The debug file is opened at its first line.
std::string_view kr_set_debug_file(std::string_view name);
void kr_debug_printf(std::string_view format, format_arguments arguments = {});

// The console printer. The programs have no console, so it drops every text.
void print_console(std::string_view format, format_arguments arguments = {});

// Ends the program with status 1 for code 1, and with 0 for every other code.
[[noreturn]] void kr_exit(int code);
[[noreturn]] void kr_abort(std::string_view format, format_arguments arguments = {});

}  // namespace qrx
