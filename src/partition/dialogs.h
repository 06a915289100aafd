// The handlers of the program's four dialogs.
#pragma once

#include <string>
#include <string_view>

#include "platform/gui/events.h"

namespace qrx {

// Add Area and Change Area work on the list window, and stay open when their flow is refused.
void cbAddArea(gui::window* dialog, const gui::event& what);
void cbChangeArea(gui::window* dialog, const gui::event& what);

void cbCrtDir(gui::window* dialog, const gui::event& what);
void cbCopyFile(gui::window* dialog, const gui::event& what);

// Whether the user wants the directory created.
bool ask_to_create(std::string_view directory);

// The text of a note about a failure of the kit.
std::string internal_error(std::string_view what);

}  // namespace qrx
