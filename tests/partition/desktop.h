// A display of the test's own, with a keyboard and a mouse but no window manager.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "testing/programs.h"
#include "testing/scratch_directory.h"

namespace qrx::testing {

// A program that is ended, if need be, when the test ends.
class background_program {
 public:
  explicit background_program(const std::vector<std::string>& command);
  ~background_program();
  background_program(const background_program&) = delete;
  background_program& operator=(const background_program&) = delete;

  // The next line of its output; nothing at the end.
  std::optional<std::string> read_line();

  run_result wait();

 private:
  std::optional<started_program> program_;
};

// While it lives, DISPLAY names a new screen of 1024 by 768.
class desktop {
 public:
  desktop();

 private:
  background_program server_;
  scoped_variable display_;
};

// Windows are known by their titles. These wait until the window is on the screen, or gone from it.
::testing::AssertionResult appears(const std::string& title);
::testing::AssertionResult vanishes(const std::string& title);
::testing::AssertionResult has_size(const std::string& title, int width, int height);

// These wait for the window, and then use it.
::testing::AssertionResult click(const std::string& title, int x, int y);
::testing::AssertionResult press_key(const std::string& title, const std::string& key);
::testing::AssertionResult type_text(const std::string& title, const std::string& text);
::testing::AssertionResult resize(const std::string& title, int width, int height);

}  // namespace qrx::testing
