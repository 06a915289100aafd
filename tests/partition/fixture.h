// What the scripted tests of the partition program share.
#pragma once

#include <gmock/gmock.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "partition/resources.h"
#include "partition/scripted_kit.h"
#include "platform/dos/drives.h"
#include "testing/scratch_repository.h"

namespace qrx::testing {

inline constexpr std::string_view main_title = "Partition Database";
inline const std::string first_area = "D:\\REPOS.mdb";

// Adds areas through the engine, making their directories, and closes the repository.
inline void give_areas(scratch_repository& repository, const texts& files) {
  for (const std::string& file : files) {
    const std::filesystem::path host_path = dos::to_host_path(file).value();
    std::filesystem::create_directories(host_path.parent_path());
    ASSERT_TRUE(cs_addarea(repository.db(), file, 1000)) << file;
  }
  repository.close();
}

inline void click_line(int row) {
  send(list_title, {.kind = gui::event_kind::mouse_down, .where = {20, row * 16 + 8}});
}

// Types the directory into the open dialog and presses the button.
inline void submit(std::string_view dialog, std::string_view directory, std::string_view button) {
  ASSERT_NE(find_window(dialog), nullptr) << dialog << " is not open";
  find_window(dialog)->texts[area_path] = directory;
  press(dialog, button);
}

inline void add_in(std::string_view directory) {
  press(main_title, "Add");
  submit("Add Area", directory, "Add");
}

inline void move_to(int row, std::string_view directory) {
  click_line(row);
  press(main_title, "Change");
  submit("Change Area", directory, "Change");
}

}  // namespace qrx::testing
