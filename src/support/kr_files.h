// Path search, directory scans and drive helpers over DOS paths.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qrx {

enum class final_separator { omitted, added };

// The absolute directory that holds the file: the current one, else the first of the ';' list in
// the environment variable.
std::optional<std::string> kr_find_dir_on_path(std::string_view file, std::string_view variable,
                                               final_separator separator);

// One scan of files and one of directories can be under way at a time; each gives bare names.
// Directories whose names begin with '.' are passed over.
std::optional<std::string> kr_findfirst(std::string_view pattern);
std::optional<std::string> kr_findnext();
void kr_findclose();
std::optional<std::string> kr_findfirst_dir(std::string_view pattern);
std::optional<std::string> kr_findnext_dir();

// Drives are numbered from 1 for A.
int kr_getdrive();
bool kr_setdrive(int drive);

// A drive's current directory without the letter and colon.
std::optional<std::string> kr_getdcwd(int drive);

// Changes the current drive's directory.
bool kr_chdir(std::string_view path);

// Of the drive that the path's first character names, else of the current one. The count of free
// bytes saturates.
std::int32_t kr_disk_free(std::string_view path);
std::optional<std::string> kr_volume_label(std::string_view path);

}  // namespace qrx
