// The log, where a program's messages go: standard output until a file is opened. Every text is
// flushed as it is written.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/dos/stream.h"
#include "support/kr_format.h"

namespace qrx {

// Null stands for standard output.
inline dos::stream log_stream;

// Returns the number of characters.
std::size_t log_printf(std::string_view format, format_arguments arguments = {});

// Where a text goes: into a buffer, to the log, both or neither.
struct text_target {
  std::string* buffer = nullptr;
  std::size_t size = 0;  // the buffer is kept shorter than this
  bool logged = true;
};

// Appends to the target's buffer.
void log_printf_to(const text_target& target, std::string_view format,
                   format_arguments arguments = {});

}  // namespace qrx
