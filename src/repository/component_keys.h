// The keys of component records, as their writers and their readers share them.
//
// Every loaded source file has a file code and every program a program code. The key of a record
// that belongs to one load ends in them:
//
//   Construct          line column sequence program-code file-code
//   DataField, ...     name ... program-code file-code
//   LineNo             line file-code
//   ConstructType      type-word file-code
//
// Program code 0 means outside any program. The views returned here point into the key given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qrx {

// The text loader keys a `SourceFile` by this many characters of the file's base name.
inline constexpr std::size_t text_file_key_length = 19;

inline constexpr std::string_view outside_any_program = "0";

// The type words that the system itself gives a meaning to.
inline constexpr std::string_view data_item_type = "DATA_ITEM";
inline constexpr std::string_view paragraph_header_type = "PARA_SECT_H";
inline constexpr std::string_view procedure_header_type = "PROCEDURE_H";

// The key's first word, which is an object's plain name.
std::string_view cut_at_first_blank(std::string_view key);

// The last word, and the one before it. Neither can be the first word.
std::optional<std::string_view> key_file_code(std::string_view key);
std::optional<std::string_view> key_program_code(std::string_view key);

struct construct_key {
  std::int32_t line = 0;
  std::int32_t column = 0;
  std::int32_t sequence = 1;  // tells apart the expansions of one copybook in one program
  std::int32_t program_code = 0;
  std::int32_t file_code = 0;
};

std::string format_construct_key(const construct_key& key);

// Takes five numbers, or four without the program code.
std::optional<construct_key> parse_construct_key(std::string_view key);

std::string line_number_key(std::int32_t line, std::int32_t file_code);
std::string construct_type_key(std::string_view type_word, std::int32_t file_code);

}  // namespace qrx
