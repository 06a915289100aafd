// Which lines of an outline a user sees.
//
// A run of hidden lines shows as a placeholder where it lies at the top level or beside a visible
// line of its own group, and as one more wherever it comes out to a higher level. A run that is all
// there is under a line has none: a label above it shows the " + " instead.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/cs_types.h"
#include "query/query_result.h"

namespace qrx {

enum class display_mode : char { collapsed = '0', expanded = '2' };

// How an outline first appears. One of up to twice `limit` lines is shown whole in either mode.
// The doubled limit is a 16-bit number, so a limit above 16,383 spares no outline.
struct outline_view {
  display_mode mode = display_mode::expanded;
  std::int16_t limit = 0;
};

// A collapsed outline shows what lies up to one level below the first line of the focus, or of one
// of its instances if it has any; without a focus, the first four levels. False when the limit
// made every line visible.
bool set_initial_line_states(cs_handle* db, dbkey focus, query_result& result, outline_view view);

// Numbers the visible lines afresh from the lines' states, and gives their count.
std::int32_t count_visible_lines(query_result& result);

// The item index of a visible line number; -1 when there is no such line.
std::int32_t find_visible_line_item(const query_result& result, std::int32_t visible_line);

// Whether a line below the item is visible.
bool has_visible_descendant(const query_result& result, std::size_t item);

}  // namespace qrx
