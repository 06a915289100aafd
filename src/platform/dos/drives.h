// Drives, current directories and the translation between DOS paths and the host's.
//
// QRX_DRIVES="D=/srv/mdb;E=/mnt/big" names host directories as drives. Z: is the host's root, and
// so is C: unless the variable names it. '\' and '/' both separate; a leading '/' is the host's
// root, a leading '\' the current drive's. ".." is the host's parent directory, even from a drive's
// root. Each component is tried as spelled, then without regard to ASCII case. A letter whose
// directory is missing names no drive.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qrx::dos {

// Drives are numbered from 1 for A. Gives 0 for a character that is no letter.
int drive_number(char letter);
char drive_letter(int drive);

int current_drive();

// False, and nothing changes, when there is no such drive.
bool select_drive(int drive);

// A drive's current directory without the letter and colon: "\" or "\WORK".
std::optional<std::string> drive_directory(int drive);

// The current drive and its current directory: "D:\WORK".
std::string current_directory();

// Sets the current directory of the path's drive, which must hold it. The current drive stays what
// it is. The host's working directory follows that of the current drive.
bool change_directory(std::string_view path);

// The path with its drive and all its directories, spelled as on the disk as far as they exist.
std::optional<std::string> full_path(std::string_view path);

// The host's name for a path; components that don't exist keep the spelling given. Nothing for an
// empty path or an unknown drive.
std::optional<std::string> to_host_path(std::string_view path);

// An absolute host path, shown on the drive with the longest matching root.
std::string from_host_path(std::string_view host_path);

// Reads QRX_DRIVES and the host's working directory afresh, as at the first use.
void reload_drives();

}  // namespace qrx::dos
