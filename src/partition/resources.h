// The partition program's dialogs, menu, title and help.
#pragma once

#include <span>
#include <string_view>

#include "platform/gui/resources.h"

namespace qrx {

// String 30399.
inline constexpr std::string_view partition_title = "Partition Database";

// The controls of the Add Area and Change Area dialogs.
enum area_control : int {
  area_accept = 1,
  area_cancel = 2,
  area_help = 4,
  area_path = 5,
  area_path_label = 6,
  area_old_path_label = 7,
  area_old_path = 8,
};

enum create_directory_control : int {
  create_ok = 221,
  create_change_dir = 222,
  create_exit = 224,
  create_directory_name = 226,
};

// No button sends it: the program does, when the copy is over.
inline constexpr int copy_finished = 1282;

inline constexpr int exit_menu_command = 711;

enum help_topic_number : int { main_window_help = 1, add_area_help = 3, change_area_help = 4 };

extern const gui::dialog_resource add_area_dialog;
extern const gui::dialog_resource change_area_dialog;
extern const gui::dialog_resource copying_dialog;
extern const gui::dialog_resource create_directory_dialog;
extern const gui::menu_resource partition_menu;
extern const std::span<const gui::help_topic> partition_help;

}  // namespace qrx
