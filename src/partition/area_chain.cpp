#include "partition/area_chain.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/cs_database.h"
#include "engine/cs_writers.h"
#include "partition/dialogs.h"
#include "partition/directories.h"
#include "partition/files.h"
#include "partition/program.h"
#include "partition/refusal.h"
#include "partition/resources.h"
#include "platform/dos/directory.h"
#include "platform/dos/drives.h"
#include "platform/gui/windows.h"
#include "repository/session.h"

namespace qrx {
namespace {

constexpr std::int32_t planned_records = 1000;
constexpr std::string_view copy_fails = "Copying area file fails.";

// The note that is due once the repository is closed; nothing when all went well.
using failure = std::optional<std::string>;

owned_session open_or_refuse() {
  owned_session session = open_repository(get_repository_name());
  if (!session) gui::note("Cannot open Maintenance Database!");
  return session;
}

bool is_in_chain(const cs_handle* db, std::string_view file) {
  return std::ranges::count(cs_areafiles(db), file) != 0;
}

// The engine may fail after it has written the new name, and then the database needs the file. An
// empty file that stood in the way of a move was the user's, and is left as it was.
void discard_new_file(const cs_handle* db, std::string_view file, bool was_empty = false) {
  if (is_in_chain(db, file)) return;
  if (was_empty) {
    empty_file(file);
  } else {
    dos::remove_file(file);
  }
}

// What was checked before the user's questions is checked again under the lock, here and in
// `move_area`: the file may be another program's by now.
bool append_area(cs_handle* db, std::string_view file) {
  if (!cs_lockwriter(db) || file_exists(file)) return false;
  if (cs_addarea(db, file, planned_records)) return true;
  discard_new_file(db, file);
  return false;
}

failure check_old_directory(std::string_view old_file) {
  const std::string directory = directory_of(dos::full_path(old_file).value_or(""));
  if (!dos::is_directory(directory)) {
    return formatted("Cann't change to the directory where old area file resides. %s", copy_fails);
  }
  if (!has_current_directory()) {
    return formatted("Cann't change to current directory. %s", copy_fails);
  }
  if (!dos::can_enter(directory)) {
    return formatted("Cann't change to the directory where new area file locates. %s", copy_fails);
  }
  return std::nullopt;
}

failure copy_and_rename(cs_handle* db, std::string_view old_file, std::string_view new_file) {
  if (!copy_area_file(old_file, new_file)) return std::string(copy_fails);
  const std::int64_t size = file_size(new_file).value_or(0);
  if (size == 0 || size != file_size(old_file)) return std::string(copy_fails);
  if (!cs_changearea(db, old_file, new_file)) return std::string(cannot_change_area);
  return std::nullopt;
}

failure move_area(cs_handle* db, std::string_view old_file, std::string_view new_file) {
  if (failure unreachable = check_old_directory(old_file)) return unreachable;
  if (!cs_lockwriter(db) || !is_in_chain(db, old_file) || !is_vacant(new_file)) {
    return std::string(cannot_change_area);
  }
  const bool was_empty = file_exists(new_file);
  failure result = copy_and_rename(db, old_file, new_file);
  if (result) discard_new_file(db, new_file, was_empty);
  return result;
}

}  // namespace

bool read_area_list(area_list& areas) {
  const owned_session session = open_or_refuse();
  if (!session) return false;
  areas.clear();
  for (const std::string& file : cs_areafiles(session->components.get())) {
    areas.push_back(make_area_node(static_cast<int>(areas.size()) + 1, file));
  }
  return true;
}

bool add_area_file(std::string_view file) {
  gui::show_wait_cursor();
  owned_session session = open_or_refuse();
  if (!session) return false;
  const bool added = append_area(session->components.get(), file);
  session.reset();
  return added || refuse("Unable to partition database.");
}

bool change_area_file(std::string_view old_file, std::string_view new_file) {
  owned_session session = open_or_refuse();
  if (!session) return false;
  gui::window* dialog = gui::open_dialog(copying_dialog, cbCopyFile);
  if (dialog == nullptr) {
    session.reset();
    gui::note(internal_error("Unable to open copy_file_dlg dialog."));
    end_program();
    return false;
  }
  gui::show_now(dialog);
  const failure failed = move_area(session->components.get(), old_file, new_file);
  session.reset();
  gui::send_control(dialog, copy_finished);
  return !failed || refuse("%s", *failed);
}

}  // namespace qrx
