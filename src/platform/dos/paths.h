// DOS paths as text. Nothing here touches a disk.
#pragma once

#include <string>
#include <string_view>

namespace qrx::dos {

constexpr bool is_separator(char c) { return c == '\\' || c == '/'; }

// The text after the last '\', '/' or ':'.
std::string_view base_name(std::string_view path);

// All that stands before the base name, its separator included.
std::string_view directory_prefix(std::string_view path);

// The base name up to its first '.'.
std::string_view stem(std::string_view path);

// The name in the directory, with a '\' between them unless the directory is empty or ends in one.
std::string join_path(std::string_view directory, std::string_view name);

// Whether the path's second character is ':'.
bool has_drive(std::string_view path);

// Whether the path begins with a drive or a separator.
bool is_rooted(std::string_view path);

// Whether the text holds a '*' or a '?'.
bool has_wildcard(std::string_view path);

}  // namespace qrx::dos
