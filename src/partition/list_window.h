// The list of areas: a line for each, of which one may be selected.
#pragma once

#include "partition/program.h"

namespace qrx {

void partdb_list_event(gui::window* target, const gui::event& what);

// Sets the scroll ranges for the areas as they are now, and repaints.
void update_extents(partdb_window_record& list);

// Scrolls one line towards a line that is out of sight.
void scroll_towards(partdb_window_record& list, int line);

// Moves the selection up (-1) or down (1), if there is one and it has room.
void move_selection(partdb_window_record& list, int step);

}  // namespace qrx
