// Looking at area files, and copying them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qrx {

bool file_exists(std::string_view path);

// Nothing when the file cannot be opened for reading.
std::optional<std::int64_t> file_size(std::string_view path);

// Whether a file can be written there without loss: there is nothing, or an empty file.
bool is_vacant(std::string_view path);

// Cuts the file to no bytes.
bool empty_file(std::string_view path);

// True once the copy and its name are on the disk. It gets the source's permissions, so that the
// same users can open it. The target's name appears only when the copy is whole: until then the
// copy has a name of its own beside it, which a later copy to the same target replaces. A file is
// never copied onto itself.
bool copy_file(std::string_view source, std::string_view target);

// The same, but a target that is a directory gets a file of the source's name.
bool copy_area_file(std::string_view source, std::string_view target);

}  // namespace qrx
