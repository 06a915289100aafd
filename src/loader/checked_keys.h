// Record keys from a loader's values. Each gives nothing, after a warning, for values that make no
// key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace qrx {

// The line, the column and the file code must be set.
std::optional<std::string> make_construct_key(std::int32_t line, std::int32_t column,
                                              std::int32_t program_code, std::int32_t file_code);

// The key of an expanded instance, which needs a program code too.
std::optional<std::string> make_expanded_key(std::int32_t line, std::int32_t column,
                                             std::int32_t sequence, std::int32_t program_code,
                                             std::int32_t file_code);

// The words with blanks between them. The result must be shorter than `size`, which is 2 to 32,768.
std::optional<std::string> join_words(std::size_t size,
                                      std::initializer_list<std::string_view> words);

}  // namespace qrx
