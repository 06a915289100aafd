// What the partition program's windows share.
#pragma once

#include <span>
#include <string>

#include "partition/areas.h"
#include "platform/gui/events.h"
#include "platform/task/start.h"
#include "support/kr_memory.h"

namespace qrx {

inline constexpr int no_line = -1;

struct partdb_window_record;

struct handler_slot {
  gui::event_kind kind;
  void (*routine)(partdb_window_record& record, const gui::event& what);
};

// How far a window is scrolled: in lines downwards, in characters across.
struct scroll_state {
  int position = 0;
  int highest = 0;
};

// What the document window and the list window each know of themselves.
struct partdb_window_record {
  area_list& areas;
  gui::rectangle place;  // the document window's on the screen, the list's in the document window
  gui::window* window = nullptr;

  // Of the list window:
  scroll_state down;
  scroll_state across;
  int selected_line = no_line;
  int changing_line = no_line;  // while the Change Area dialog is open
};

// A record lasts until its window's `destroy` event. A dialog is null while it is closed.
struct partition_state {
  task::start_values started_with;
  std::string start_directory;
  bool start_failed = false;
  area_list areas;
  zone_ptr<partdb_window_record> document;
  zone_ptr<partdb_window_record> list;
  gui::window* add_dialog = nullptr;
  gui::window* change_dialog = nullptr;
  gui::window* copy_dialog = nullptr;
};

inline partition_state partdb;

// Hands an event to the slot of its kind, and frees the record when the window is destroyed. Does
// nothing without a record.
void dispatch(zone_ptr<partdb_window_record>& record, std::span<const handler_slot> slots,
              gui::window* target, const gui::event& what);

// Closes every window, which ends the program once the running handlers have returned.
void end_program();

}  // namespace qrx
