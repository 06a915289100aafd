// The text of an outline's lines:
//
//   "   SourceFile PAYROLL.CBL"          an object: its type and its name
//   "      contains"                     a label
//   "    + calls"                        a label with nothing visible below it
//   "         Line 00012  MOVE A TO B"   a construct
//   "       + ..."                       a placeholder for hidden objects
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/cs_types.h"
#include "query/query_result.h"
#include "repository/record_access.h"

namespace qrx {

// Lines of up to 1,000 characters.
inline constexpr std::size_t standard_line_size = 1001;

struct line_text {
  std::string text;
  line_state state = line_state::unset;
};

// The name or label is cut so that the text has at most `size` - 1 characters. Nothing when there
// is no such line, its record cannot be read, or what stands before the name does not fit.
std::optional<line_text> format_result_line(cs_handle* db, const query_result& result,
                                            std::int32_t visible_line,
                                            std::size_t size = standard_line_size);
std::optional<line_text> format_line_item(cs_handle* db, const query_result& result,
                                          std::int32_t item, std::size_t size = standard_line_size);

// Of the record on an object line, each cut to its size - 1 characters.
std::optional<record_description> get_line_type_and_key(cs_handle* db, const query_result& result,
                                                        std::int32_t visible_line,
                                                        std::size_t type_size = any_size,
                                                        std::size_t key_size = any_size);

// A label that sorts by its position, up to line 9,999,999 and column 999. Below line 1,000,000 the
// outline shows only its text.
std::string format_position_label(std::int32_t line, std::int32_t column, std::string_view text);

struct line_position {
  std::int32_t line = 0;
  std::int32_t column = 0;
  std::string source_file;
};

// Where an item's object stands: a construct at its own place, a paragraph or section at its
// header, anything else at the start of its file. A label has line 0 and no file. Nothing when the
// object lies in no source file.
std::optional<line_position> get_line_position(cs_handle* db, const query_result& result,
                                               std::int32_t item);

}  // namespace qrx
