// Looking files up, making and removing them. All paths are DOS paths.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrx::dos {

struct directory_entry {
  std::string name;
  bool is_directory = false;
};

// The regular files and directories that match the pattern's last component, in sorted order and
// under the names they have on the disk. Case is ignored and "*.*" matches every name. "NAME.EXE"
// also finds the host's executable `name`.
std::vector<directory_entry> scan_directory(std::string_view pattern);

// Wildcards mean nothing to these.
bool is_file(std::string_view path);
bool is_directory(std::string_view path);
// A directory under this name itself, not a symbolic link to one.
bool is_directory_itself(std::string_view path);

// Whether it is a directory that this program may make its current one.
bool can_enter(std::string_view path);

// Whether both exist and are one file, under whatever names.
bool is_same_file(std::string_view a, std::string_view b);

// Makes the last component only.
bool make_directory(std::string_view path);
bool remove_directory(std::string_view path);
bool remove_file(std::string_view path);

// Gives a file another name on the same disk, at once and in place of a file that has that name.
bool rename_file(std::string_view from, std::string_view to);

// The same, except that it fails when the new name is taken, by a file or a directory in any case,
// and then changes nothing: what has that name is never replaced.
bool rename_to_free_name(std::string_view from, std::string_view to);

// Puts the name of a new file or directory on the disk. Committing a file covers only its bytes.
bool commit_name(std::string_view path);

// The bytes available on the disk that holds the path's nearest existing directory.
std::optional<std::uint64_t> free_bytes(std::string_view path);

// A drive's label is the name of its host directory; the host's root has none.
std::optional<std::string> volume_label(int drive);

}  // namespace qrx::dos
