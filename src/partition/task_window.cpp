#include "partition/task_window.h"

#include "partition/commands.h"
#include "partition/document_window.h"
#include "partition/layout.h"
#include "partition/program.h"
#include "partition/resources.h"
#include "platform/dos/drives.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/windows.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

constexpr std::size_t longest_start_up_path = 100;

void open_document() {
  const gui::rectangle place = document_place(gui::screen_metrics());
  partdb.document = make_zone<partdb_window_record>(partdb.areas, place);
  const gui::window* document =
      gui::create_document_window(partition_title, place, partition_menu, partdb_doc_event);
  if (document == nullptr && !partdb.start_failed) {
    gui::note("Unable to open DOCUMENT window.");
    partdb.start_failed = true;
  }
  if (partdb.start_failed) end_program();
}

}  // namespace

int partdb_main(const task::start_values& values) {
  partdb.started_with = values;
  partdb.start_directory = dos::current_directory();
  const bool ran = gui::run({.name = "QRXPARDB",
                             .title = partition_title,
                             .help = partition_help,
                             .task_handler = partdb_task_event});
  const bool failed = !ran || partdb.start_failed;
  partdb = {};
  return failed ? 1 : 0;
}

void partdb_task_event(gui::window* /*target*/, const gui::event& what) {
  using enum gui::event_kind;
  if (what.kind == create) open_document();
  if (what.kind == close || what.kind == quit) ask_to_exit();
  if (what.kind == character) gui::beep();
}

bool getStartUpPath(std::string* path) {
  if (path == nullptr) {
    gui::note("Internal Error: Invalid drive buffer. (getStartUpPath)");
    return false;
  }
  *path = trim_end(partdb.start_directory.substr(0, longest_start_up_path), "\\");
  return true;
}

void release_document() {
  partdb.document.reset();
  partdb.areas.clear();
  if (dos::change_directory(partdb.start_directory)) {
    dos::select_drive(dos::drive_number(partdb.start_directory.front()));
  }
}

}  // namespace qrx
