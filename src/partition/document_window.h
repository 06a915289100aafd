// The main window: the list of areas under its title, and four buttons.
#pragma once

#include "platform/gui/events.h"

namespace qrx {

void partdb_doc_event(gui::window* target, const gui::event& what);

// The height of a line of text in the window's font.
int text_line_height(const gui::window* target);

}  // namespace qrx
