// Checking, and making, the directory that the user typed. No current directory is changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qrx {

// The directory's full path, spelled as on the disk; one that is still to be made is named in small
// letters. A drive alone stands for its current directory, and only a root ends in '\'.
std::string final_directory(std::string_view typed);

// The path without its last component. A root keeps its '\'.
std::string directory_of(std::string_view path);

// Whether the path begins with a drive whose root can be entered. Notes the message if not, except
// for a drive A or B that is there but not ready.
bool check_drive(std::string_view path, std::string_view message);

// Offers to create a `final_directory` that is missing. True when it is there now; else the user
// declined, or has seen one of the messages.
bool ensure_directory(std::string_view path, std::string_view drive_message,
                      std::string_view directory_message);

// A drive alone, or its root, exists only if it can be entered.
bool directory_exists(std::string_view path);

// False when the current directory has been removed.
bool has_current_directory();

// On the disk that holds the path's nearest existing directory. Nothing when it is full or unknown.
std::optional<std::int64_t> disk_free_bytes(std::string_view path);

}  // namespace qrx
