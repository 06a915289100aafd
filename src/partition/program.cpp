#include "partition/program.h"

#include <algorithm>

#include "platform/gui/windows.h"

namespace qrx {

void dispatch(zone_ptr<partdb_window_record>& record, std::span<const handler_slot> slots,
              gui::window* target, const gui::event& what) {
  if (!record) return;
  if (what.kind == gui::event_kind::destroy) return record.reset();
  record->window = target;
  const auto slot = std::ranges::find(slots, what.kind, &handler_slot::kind);
  if (slot != slots.end()) slot->routine(*record, what);
}

void end_program() {
  partdb.add_dialog = nullptr;
  partdb.change_dialog = nullptr;
  partdb.copy_dialog = nullptr;
  gui::close_window(gui::task_window());
}

}  // namespace qrx
