// String routines that treat a Shift-JIS double-byte character as a unit.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qrx {

// For the few routines to which a missing text and an empty one differ.
using optional_text = std::optional<std::string_view>;

// The length in bytes of the character that begins with this one.
constexpr std::size_t character_size(char first) {
  const auto byte = static_cast<unsigned char>(first);
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC) ? 2 : 1;
}

// -1, 0 or 1 as `a` sorts before, with or after `b`; `missing_text` when either is missing.
inline constexpr int missing_text = -2;
int kr_strcmp(optional_text a, optional_text b);
int kr_stricmp(optional_text a, optional_text b);
int kr_strcmpi(optional_text a, optional_text b);
int kr_strncmp(optional_text a, optional_text b, std::size_t length);
int kr_strnicmp(optional_text a, optional_text b, std::size_t length);

// Copies with the ASCII letters changed and both bytes of each double-byte character left alone.
std::string kr_strupr(std::string_view text);
std::string kr_strlwr(std::string_view text);

// The offset of the first occurrence of `part` that begins at the start of a character.
std::optional<std::size_t> kr_strstr(std::string_view text, std::string_view part);

// Whether a character starts at the offset.
bool kr_isdbcsboundary(std::string_view text, std::ptrdiff_t offset);

// The first start of a character at or after an offset within the text, walking from a known one.
std::size_t character_start_from(std::string_view text, std::size_t known_start,
                                 std::size_t offset);

}  // namespace qrx
