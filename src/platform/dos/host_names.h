// Names in the host's directories. Private to the host layer; every path here is the host's own.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrx::dos {

using host_status = struct stat;

// Of the file that the path leads to, through any symbolic links.
std::optional<host_status> status_of(const std::string& path);

bool is_host_directory(const std::string& path);

// Whether the path itself is a symbolic link, to anything or to nothing.
bool is_symbolic_link(const std::string& path);

// The absolute path without symbolic links; nothing when it does not exist.
std::optional<std::string> real_path(const std::string& path);

std::string child_path(std::string_view directory, std::string_view name);

// Of an absolute path. The root is its own parent, and has an empty name.
std::string parent_path(std::string_view path);
std::string last_name(std::string_view path);

// The pieces between any of the separators, empty ones included.
std::vector<std::string_view> split_at(std::string_view text, std::string_view separators);

// The name in capitals, under which names that differ only in case are equal.
std::string folded(std::string_view name);

// In no order, and without "." and "..".
std::vector<std::string> names_in(const std::string& directory);

// How the directory spells the name: as given when that exists, else the first in byte order of
// the names that differ from it only in case.
std::optional<std::string> spelling_in(const std::string& directory, std::string_view name);

}  // namespace qrx::dos
