// The partition program shows the areas of the component database, adds one and moves one.
#pragma once

#include <string>

#include "platform/gui/events.h"
#include "platform/task/start.h"

namespace qrx {

// The exit status is 0, or 1 when the program could not show its list.
int partdb_main(const task::start_values& values);

void partdb_task_event(gui::window* target, const gui::event& what);

// The directory that the program was started in: at most 100 characters, without a final '\'.
bool getStartUpPath(std::string* path);

// Frees the document window's record and the areas, and returns to the start-up directory.
void release_document();

}  // namespace qrx
