#include "partition/area_flows.h"

#include <cstdint>
#include <string>

#include "partition/area_chain.h"
#include "partition/directories.h"
#include "partition/files.h"
#include "partition/refusal.h"
#include "platform/dos/directory.h"
#include "platform/dos/paths.h"
#include "platform/gui/dialogs.h"
#include "support/kr_format.h"

namespace qrx {
namespace {

constexpr std::int64_t room_for_new_area = 8192;
constexpr std::string_view invalid_drive = "Invalid drive name given.";
constexpr std::string_view invalid_directory = "Invalid directory path given.";

// Where an area is to go. The checks, the copy, the chain and the list all use this one path.
struct destination {
  std::string directory;
  std::string name;
  std::string file;
};

destination destination_of(int number, std::string_view typed_directory) {
  const std::string directory = final_directory(typed_directory);
  const std::string name = area_file_name(number);
  return {directory, name, dos::join_path(directory, name)};
}

bool check_room(const destination& target, std::int64_t bytes) {
  return disk_free_bytes(target.directory).value_or(0) >= bytes ||
         refuse("Not enough space available in path specified.");
}

bool prepare_directory(const destination& target, std::string_view under_which) {
  if (!ensure_directory(target.directory, invalid_drive, invalid_directory)) return false;
  return dos::can_enter(target.directory) || refuse("Do not have write permission %s", under_which);
}

bool check_readable(std::string_view file) {
  return !file_exists(file) || file_size(file) ||
         refuse("The file %s is being used by another process.", file);
}

bool check_vacant(const destination& target) {
  return is_vacant(target.file) || refuse("The file %s exists in new path %s. %s", target.name,
                                          target.directory, "Please specify a different path.");
}

bool confirm_without_old_file(const area_node& area, const destination& target) {
  if (!file_exists(target.file)) {
    return refuse("Cannot locate %s in %s or %s directories.", target.name, area.directory,
                  target.directory);
  }
  gui::note(formatted("The %s missing from %s, but exists in %s. %s", target.name, area.directory,
                      target.directory, "Make sure the one under new path is the right one."));
  return gui::ask("You want to change the area in Maitenance Database?", "Ok", "Cancel");
}

bool prepare_move(const area_node& area, const destination& target) {
  if (!check_readable(target.file) || !check_vacant(target)) return false;
  if (!file_exists(area.file)) return confirm_without_old_file(area, target);
  return check_room(target, file_size(area.file).value_or(0)) &&
         prepare_directory(target, "under the changed area directory!");
}

}  // namespace

bool add_area(partdb_window_record& list, std::string_view typed_directory) {
  if (typed_directory.empty()) return refuse("Please specify the new area path.");
  const int number = static_cast<int>(list.areas.size()) + 1;
  const destination target = destination_of(number, typed_directory);
  if (file_exists(target.file)) {
    return refuse("The file %s already exists in %s. Please specify another path.", target.name,
                  target.directory);
  }
  const bool added =
      check_drive(typed_directory, invalid_drive) && check_room(target, room_for_new_area) &&
      prepare_directory(target, "under the added area directory!") && add_area_file(target.file);
  if (added) list.areas.push_back(make_area_node(number, target.file));
  return added;
}

bool change_area(partdb_window_record& list, std::string_view typed_directory) {
  const auto line = static_cast<std::size_t>(list.changing_line);
  if (line >= list.areas.size() || typed_directory.empty()) return false;
  area_node& area = list.areas[line];
  if (area.file.empty()) return refuse("Cannot get the old file name.");
  if (area.number == 1) return refuse(cannot_change_area);  // no other area's header names it

  const destination target = destination_of(area.number, typed_directory);
  const bool moved = check_readable(area.file) && check_drive(typed_directory, invalid_drive) &&
                     prepare_move(area, target) && change_area_file(area.file, target.file);
  if (!moved) return false;
  if (!dos::remove_file(area.file)) gui::note(formatted("Cannot delete old file %s.", area.file));
  area = make_area_node(area.number, target.file);
  return true;
}

}  // namespace qrx
