// What a browser does to an outline. Lines are given by their visible line numbers; each operation
// that takes one gives false, and changes nothing, when there is no such line.
#pragma once

#include <cstdint>

#include "query/query_result.h"

namespace qrx {

// A placeholder takes no mark.
bool toggle_line_mark(query_result& result, std::int32_t visible_line);

// Hides all that lies below the line, and an object line itself.
bool collapse_line(query_result& result, std::int32_t visible_line);

// On a label, shows the two levels below it. On a placeholder, shows the objects that it stands for
// and their labels. Either stops at the first line that is visible already. The line loses its
// mark.
bool expand_line(query_result& result, std::int32_t visible_line);

enum class lines_to_hide : char {
  unmarked = '0',  // those that have a marked line beside them under the same parent
  marked = '1',
};

// Collapses those lines. No visible line stays marked.
void hide_lines_by_mark(query_result& result, lines_to_hide which);

// Drops every mark, too.
void show_all_lines(query_result& result);

// A visible object line, or a visible label with something visible below it.
bool is_line_expanded(const query_result& result, std::int32_t visible_line);

bool is_label_line(const query_result& result, std::int32_t visible_line);

// A label with nothing visible below it.
bool can_expand_line(const query_result& result, std::int32_t visible_line);

}  // namespace qrx
