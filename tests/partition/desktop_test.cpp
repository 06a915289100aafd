// The built program in a real window, driven by real keys and clicks.
#include "partition/desktop.h"

#include <gmock/gmock.h>

#include "support/kr_format.h"
#include "support/kr_text.h"
#include "testing/scratch_repository.h"

namespace qrx::testing {
namespace {

using ::testing::HasSubstr;
using texts = std::vector<std::string>;

const std::string main_window = "Partition Database";
const std::string note = "Partition Database: Note";
const std::string question = "Partition Database: Question";
const std::string help = "Partition Database: Help";

// In the main window, which is 840 by 556 on this screen.
::testing::AssertionResult click_button(int n) { return click(main_window, 186 * n - 46, 481); }
::testing::AssertionResult click_line(int n) { return click(main_window, 200, 22 + 16 * n); }

class PartitionProgram : public ::testing::Test {
 protected:
  // The tests hand the repository to separate programs, so this process starts without holding it
  // open.
  PartitionProgram() { repository.close(); }

  // Loads a new text file of 300 lines.
  void load(const std::string& name) {
    std::string text;
    for (int line = 1; line <= 300; ++line) {
      // The expected text is kept without its line end, and loaded_lines grows with each load:
      // three loads leave 900 entries.
      loaded_lines.push_back(formatted("Text line %d of %s", line, name));
      text += loaded_lines.back() + "\r\n";
    }
    write_file(name, text);
    const run_result result = run_program({"qrxcic", "-TYPE", "TEXT", name});
    // A failed assertion here ends only load, and the calling test goes on.
    ASSERT_EQ(result.status, 0) << result.output;
  }

  // The texts of all constructs, sorted.
  texts stored_lines() {
    texts stored;
    for (const std::string& record : repository.contents()) {
      const std::size_t text = record.find("Text line ");
      // A record without the marker is passed over; from the others the text is cut out up to the
      // next backslash.
      if (text != std::string::npos) stored.emplace_back(text_before(record.substr(text), '\\'));
    }
    std::ranges::sort(stored);
    return stored;
  }

  scratch_repository repository;
  texts loaded_lines;
  // Set before a test body starts a program; @im=none keeps an X input method from taking the
  // typed keys.
  scoped_variable input_method{"XMODIFIERS", "@im=none"};
  scoped_variable leaks{"LSAN_OPTIONS",
                        "print_suppressions=0:suppressions='" LEAK_SUPPRESSIONS "'"};
};

TEST_F(PartitionProgram, AddsAnAreaAndMovesItBetweenLoads) {
  std::filesystem::create_directory("Far");
  load("BEFORE.TXT");
  const desktop screen;
  // The screen comes first because the program opens its window there, and since locals are
  // destroyed in reverse order, it also outlasts the program.
  background_program program({"qrxpardb"});

  ASSERT_TRUE(click_button(1));
  ASSERT_TRUE(type_text("Add Area", "D:\\New R&D"));
  ASSERT_TRUE(press_key("Add Area", "Return"));
  ASSERT_TRUE(click("Create Directory", 146, 193));
  ASSERT_TRUE(vanishes("Add Area"));
  // The size before the load is the mark against which the growth below shows that the new area
  // takes records.
  const std::uintmax_t empty_size = std::filesystem::file_size("new r&d/AREA2.MDB");
  load("BETWEEN.TXT");
  ASSERT_GT(std::filesystem::file_size("new r&d/AREA2.MDB"), empty_size);

  const texts before_the_move = repository.contents();
  ASSERT_TRUE(click_line(1));
  // The click chooses the first area and Down steps to the second, the one whose file is moved.
  ASSERT_TRUE(press_key(main_window, "Down"));
  ASSERT_TRUE(press_key(main_window, "Return"));
  ASSERT_TRUE(type_text("Change Area", "D:\\fa"));
  ASSERT_TRUE(press_key("Change Area", "Return"));
  // D:\fa does not exist. Going back from the question leaves the typed text in place, so the "r"
  // below completes it to D:\far, which finds the directory Far.
  ASSERT_TRUE(press_key("Create Directory", "alt+c"));
  ASSERT_TRUE(vanishes("Create Directory"));
  ASSERT_TRUE(type_text("Change Area", "r"));
  ASSERT_TRUE(click("Change Area", 130, 149));
  ASSERT_TRUE(vanishes("Change Area"));

  ASSERT_TRUE(press_key(main_window, "alt+e"));
  ASSERT_TRUE(press_key(question, "Return"));
  ASSERT_TRUE(vanishes(main_window));
  const run_result result = program.wait();
  EXPECT_EQ(result.status, 0) << result.output;

  EXPECT_EQ(repository.contents(), before_the_move);
  load("AFTER.TXT");
  EXPECT_TRUE(std::filesystem::is_empty("new r&d"));
  EXPECT_EQ(cs_areafiles(repository.db()), (texts{"D:\\REPOS.mdb", "D:\\Far\\AREA2.MDB"}));
  std::ranges::sort(loaded_lines);
  EXPECT_EQ(stored_lines(), loaded_lines);
  EXPECT_TRUE(repository.is_sound());
}

TEST_F(PartitionProgram, KeepsItsSizeShowsHelpAndExitsFromTheMiddleOfAFlow) {
  const desktop screen;
  background_program program({"qrxpardb"});

  ASSERT_TRUE(resize(main_window, 500, 300));
  ASSERT_TRUE(has_size(main_window, 840, 556));
  ASSERT_TRUE(click_button(2));
  // No line has been clicked yet, and the second button answers with a note.
  ASSERT_TRUE(press_key(note, "Escape"));
  ASSERT_TRUE(vanishes(note));
  ASSERT_TRUE(click_button(4));
  ASSERT_TRUE(appears(help));

  ASSERT_TRUE(press_key(main_window, "alt+a"));
  ASSERT_TRUE(type_text("Add Area", "D:\\absent"));
  ASSERT_TRUE(click(main_window, 20, 20));  // the keys are the dialog's, wherever the mouse is
  ASSERT_TRUE(press_key("Add Area", "alt+a"));
  // The program is left from two dialogs deep, and the directory it asked about must not have been
  // created.
  ASSERT_TRUE(press_key("Create Directory", "alt+e"));
  ASSERT_TRUE(press_key(question, "Return"));
  ASSERT_TRUE(vanishes(main_window));
  const run_result result = program.wait();
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_FALSE(std::filesystem::exists("absent"));
}

TEST_F(PartitionProgram, FailsWithoutARepository) {
  const scoped_variable name("TDX", "NOWHERE");
  const desktop screen;
  background_program program({"qrxpardb"});
  ASSERT_TRUE(press_key(note, "Return"));
  const run_result result = program.wait();
  EXPECT_EQ(result.status, 1) << result.output;
}

TEST_F(PartitionProgram, SaysSoWhenThereIsNoDisplay) {
  const scoped_variable display("DISPLAY", std::nullopt);
  const run_result result = run_program({"qrxpardb"});
  EXPECT_EQ(result.status, 1);
  EXPECT_THAT(result.output, HasSubstr("cannot open the display"));
}

}  // namespace
}  // namespace qrx::testing
