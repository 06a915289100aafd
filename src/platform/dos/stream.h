// Buffered files that are read or written from start to end. Bytes pass unchanged; only
// `read_text_line` knows of text mode. No started program inherits a stream.
#pragma once

#include <cstddef>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "platform/owner.h"

namespace qrx::dos {

// False when anything written to the stream, now or earlier, did not reach the file.
bool close_stream(std::FILE* file);

using stream = owner<std::FILE, close_stream>;

enum class stream_mode {
  read,
  write,           // created, or emptied
  append,          // created when missing
  create_private,  // must not exist yet; readable by its owner alone
};

// Null when the file cannot be opened, or is a directory.
stream open_stream(std::string_view path, stream_mode mode);

// The next line with its line end, a CR LF coming as LF. A line of more than `limit` characters
// comes in pieces. Nothing at the end of the file, or after an error (`std::ferror` tells which).
std::optional<std::string> read_text_line(
    std::FILE* file, std::size_t limit = std::numeric_limits<std::size_t>::max());

bool write_text(std::FILE* file, std::string_view text);

// Puts all that was written on the disk. False when any write has failed.
bool commit_stream(std::FILE* file);

// Gives the target the source's owner, group and permissions, as far as the host allows.
void copy_permissions(std::FILE* source, std::FILE* target);

}  // namespace qrx::dos
