// Start-up, the list, the keys and the commands.
#include "partition/executive.h"
#include "partition/fixture.h"
#include "partition/layout.h"
#include "partition/program.h"
#include "partition/task_window.h"
#include "support/kr_format.h"

namespace qrx::testing {
namespace {

using gui::axis;
using gui::event_kind;
using gui::rectangle;

const std::string exit_question = "Exit Partition Database?";

void type_key(int key, std::string_view title = main_title) {
  send(title, {.kind = event_kind::character, .key = key});
}

// Gives a copy, so it has to be fetched again after each event. The list must be open.
gui::scroll_bar bar(axis direction) { return find_window(list_title)->bars[direction]; }

class Windows : public ::testing::Test {
 protected:
  Windows() {
    repository.close();
    // A run leaves `said` in place, so lines that an earlier test did not take would otherwise
    // turn up here.
    script = {};
  }

  // With the first there are `count` areas.
  void give_areas_up_to(int count) {
    // Starts at 2 because the first area is there already: a count of 5 adds AREA2 to AREA5.
    texts files;
    for (int n = 2; n <= count; ++n) files.push_back(formatted("D:\\AREA%d.MDB", n));
    give_areas(repository, files);
  }

  scratch_repository repository;
};

TEST(Layout, LeavesNarrowerMarginsOnASmallScreen) {
  // Rectangles read top, left, bottom, right: 92 on the left and 1024 - 932 = 92 on the right. The
  // next two cases lie on either side of a limit, where a height of 432 leaves 60 at each side and
  // 431 leaves 56.
  EXPECT_EQ(document_place({{1024, 768}, 4}), (rectangle{116, 92, 672, 932}));
  EXPECT_EQ(document_place({{640, 432}, 4}), (rectangle{74, 60, 378, 580}));
  EXPECT_EQ(document_place({{640, 431}, 4}), (rectangle{83, 56, 368, 584}));
  // With a client 556 high the list ends at 436, which is 120 less. Here that would give -20, so
  // the bottom stops at the top edge, 30, and the list has no height.
  EXPECT_EQ(list_place({840, 100}), (rectangle{30, 140, 30, 700}));
}

TEST_F(Windows, ShowEachAreasRealFileAndKeepTheirPlace) {
  give_areas(repository, {"d:\\Far\\other.dat", "D:\\AREA3.MDB"});
  const int status = run_partition([] {
    EXPECT_EQ(paint(main_title), texts{"***   List of Areas   ***"});
    EXPECT_EQ(paint(list_title), (texts{first_area, "d:\\Far\\other.dat", "D:\\AREA3.MDB"}));

    gui::window& document = *find_window(main_title);
    EXPECT_EQ(find_window(list_title)->place, (rectangle{30, 140, 436, 700}));
    EXPECT_EQ(document.buttons[1], (rectangle{466, 94, 496, 186}));
    EXPECT_EQ(document.buttons[4], (rectangle{466, 652, 496, 744}));

    // Changes the place without telling the program, as a user dragging the frame would; the size
    // event must then bring the old place back.
    document.place = {0, 0, 100, 100};
    send(main_title, {event_kind::size});
    EXPECT_EQ(document.place, (rectangle{116, 92, 672, 932}));
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(take_said(), texts{});
}

TEST_F(Windows, ThatCannotStartSayWhyAndEndTheProgram) {
  const auto expect_failure = [](const std::string& unavailable, const std::string& note) {
    script.unavailable = unavailable;
    // The kit calls the user function only if the task window is still open after its create
    // event, so a failed start must never get that far.
    EXPECT_EQ(run_partition([] { ADD_FAILURE() << "the program went on"; }), 1) << note;
    EXPECT_EQ(take_said(), texts{note});
  };
  expect_failure("Partition Database", "Unable to open DOCUMENT window.");
  expect_failure("list", "Can't create instListWin.");
  expect_failure("&Exit", "Internal Error: Unable to create control EXIT_BUTTON.");
  // Set only now, so that the three cases above fail for their window or button alone.
  const scoped_variable name("TDX", "NOWHERE");
  expect_failure("", "Cannot open Maintenance Database!");
}

TEST_F(Windows, SelectByClickAndEnterFollowsTheSelection) {
  give_areas(repository, {"D:\\two\\AREA2.MDB"});
  run_partition([] {
    const texts unselected = {first_area, "D:\\two\\AREA2.MDB"};
    // With nothing selected, an arrow key selects nothing.
    type_key(gui::key_down);
    EXPECT_EQ(paint(list_title), unselected);
    click_line(1);
    // Lines count from 0, so this click falls below the two areas and leaves the selection alone.
    // The arrow key after it cannot go past the last line either.
    click_line(2);
    type_key(gui::key_down);
    EXPECT_EQ(paint(list_title), (texts{first_area, "[D:\\two\\AREA2.MDB]"}));
    // A click on the selected line takes the selection away.
    click_line(1);
    EXPECT_EQ(paint(list_title), unselected);

    // Enter opens the add dialog while nothing is selected and the change dialog once a line is.
    // Opening the latter also clears the selection, as the last paint shows.
    type_key(gui::key_enter);
    ASSERT_NE(find_window("Add Area"), nullptr);
    click_line(1);
    type_key(gui::key_line_feed, list_title);
    ASSERT_NE(find_window("Change Area"), nullptr);
    EXPECT_EQ(find_window("Change Area")->texts[area_old_path], "D:\\two");
    EXPECT_EQ(paint(list_title), unselected);

    partdb.areas.clear();
    // Unlike the click below a filled list, which was silent, a click in an empty one beeps.
    click_line(0);
    EXPECT_EQ(take_said(), texts{"<beep>"});
  });
}

// A screen of 640 by 368 leaves the list five lines of 46 characters.
TEST_F(Windows, ScrollWithinTheList) {
  give_areas_up_to(14);
  give_areas(repository, {"D:\\" + std::string(127, 'x') + "\\AREA15.MDB"});
  script.screen = {640, 368};
  run_partition([] {
    // The width of 372 holds 46 whole characters at the kit's 8 each, and the height of 88 holds
    // five lines of 12 + 3 + 1 = 16.
    ASSERT_EQ(find_window(list_title)->place, (rectangle{30, 78, 118, 450}));
    using enum gui::scroll_action;
    struct step {
      gui::scroll_action action;
      int thumb_at, line, character;
    };
    // Fifteen areas on five lines let the top line go no further than 10. A page is five lines or
    // 46 characters, so paging down gives 1, 6, 10 and 1, 47, 93, 100, where both stop. A thumb
    // position of 500 is cut to the same limits.
    for (const step& each : {step{line_up, 0, 0, 0},
                             {line_down, 0, 1, 1},
                             {page_down, 0, 6, 47},
                             {page_down, 0, 10, 93},
                             {page_down, 0, 10, 100},
                             {line_up, 0, 9, 99},
                             {page_up, 0, 4, 53},
                             {thumb, 500, 10, 100},
                             {thumb, 2, 2, 2}}) {
      for (const event_kind kind : {event_kind::vertical_scroll, event_kind::horizontal_scroll}) {
        send(list_title, {.kind = kind, .action = each.action, .position = each.thumb_at});
      }
      EXPECT_EQ(bar(axis::vertical).position, each.line);
      EXPECT_EQ(bar(axis::horizontal).position, each.character);
    }

    click_line(4);
    type_key(gui::key_down);
    EXPECT_EQ(paint(list_title), (texts{"D:\\AREA4.MDB", "D:\\AREA5.MDB", "D:\\AREA6.MDB",
                                        "D:\\AREA7.MDB", "[D:\\AREA8.MDB]"}));
    // Four steps go from AREA8 to the top line, AREA4, and the fifth scrolls up to AREA3. In the
    // next round two steps reach the first area and the other three change nothing.
    for (int i = 0; i < 5; ++i) type_key(gui::key_up);
    EXPECT_EQ(paint(list_title).front(), "[D:\\AREA3.MDB]");
    for (int i = 0; i < 5; ++i) type_key(gui::key_up);
    EXPECT_EQ(paint(list_title).front(), "[" + first_area + "]");
  });
}

TEST_F(Windows, ScrollToAnAddedLineThatIsJustOutOfSight) {
  // Five areas exactly fill the five lines, so the sixth must move the top line from 0 to 1.
  give_areas_up_to(5);
  script.screen = {640, 368};
  run_partition([] {
    add_in("D:\\");
    EXPECT_EQ(paint(list_title).back(), "D:\\AREA6.MDB");
    EXPECT_EQ(bar(axis::vertical).position, 1);
  });
}

TEST_F(Windows, ShowAVeryLongListToScaleOnItsScrollBar) {
  run_partition([] {
    partdb.areas.resize(25 + 2 * 32752);
    // The areas were changed behind the program's back, so the list is created anew to take in
    // their number.
    send(list_title, {event_kind::create});
    send(list_title, {.kind = event_kind::vertical_scroll, .position = 30000});
    EXPECT_EQ(partdb.list->down.position, 60000);
    EXPECT_EQ(bar(axis::vertical).position, 30000);
    EXPECT_EQ(bar(axis::vertical).highest, 32752);
  });
}

TEST_F(Windows, OpenEachDialogOnceAndItsHelp) {
  run_partition([] {
    type_key(gui::key_escape);
    send(main_title, {.kind = event_kind::command, .id = 711});
    type_key(3072);
    type_key(3099);
    // Four inputs give two lines, so the other two are silent. Asking for a change without a
    // selection brings a note and no dialog.
    EXPECT_EQ(take_said(), (texts{"<help 1>", "Please select area to be changed."}));

    click_line(0);
    // Four keys for two dialogs: each is asked for more than once or not at all. As closing each a
    // single time below leaves none to be found, no second copy was opened.
    for (const int key : {3065, 3067, 3097, 3099}) type_key(key);
    press("Add Area", "Help");
    press("Change Area", "Help");
    EXPECT_EQ(take_said(), (texts{"<help 3>", "<help 4>"}));
    // The root keeps its backslash, while a deeper directory is shown without one, as in "D:\two".
    EXPECT_EQ(find_window("Change Area")->texts[area_old_path], "D:\\");

    press("Add Area", "Cancel");
    send("Change Area", {event_kind::close});
    EXPECT_EQ(find_window("Add Area"), nullptr);
    EXPECT_EQ(find_window("Change Area"), nullptr);

    // Read each time a window is opened, so it also works in the middle of a run.
    script.unavailable = "Add Area";
    press(main_title, "Add");
    EXPECT_EQ(take_said(), texts{"XVT Internal Error: Unable to open add area dialog."});
  });
}

TEST_F(Windows, CloseOnlyWhenTheExitQuestionGetsOk) {
  // One answer for each way out: the button, the close event, the quit event and the key in the
  // list. The first three are refused, and the open dialog shows that a refusal closes nothing.
  script.answers = {"Cancel", "Cancel", "Cancel", "Ok"};
  const int status = run_partition([] {
    press(main_title, "Add");
    press(main_title, "Exit");
    send(main_title, {event_kind::close});
    send("task", {event_kind::quit});
    EXPECT_NE(find_window("Add Area"), nullptr);
    type_key(3101, list_title);
    EXPECT_EQ(find_window("task"), nullptr);
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(take_said(), texts(4, exit_question));
}

TEST_F(Windows, RememberTheStartUpDirectory) {
  run_partition([] {
    ASSERT_TRUE(dos::change_directory("D:\\SOURCE"));
    std::string path;
    // The directory was changed just before, so the path must come from what was noted at
    // start-up.
    EXPECT_TRUE(getStartUpPath(&path));
    EXPECT_EQ(path, "D:");
    EXPECT_FALSE(getStartUpPath(nullptr));

    // Goes back to the starting directory as well. The two inputs that follow then bring a single
    // note, and the task window closes.
    release_document();
    EXPECT_EQ(dos::current_directory(), "D:\\");
    press(main_title, "Help");
    type_key(gui::key_enter, list_title);
    EXPECT_EQ(find_window("task"), nullptr);
  });
  EXPECT_EQ(take_said(), (texts{"Internal Error: Invalid drive buffer. (getStartUpPath)",
                                "Cannot get the std win infomation."}));
}

TEST_F(Windows, StartTheInstallExecutiveWithoutArguments) {
  write_file("echoer", "#!/bin/sh\necho \"[$*]\" >>arguments\n");
  std::filesystem::permissions("echoer", std::filesystem::perms::owner_all);
  EXPECT_TRUE(start_executive("ECHOER one two"));
  // The tab ends the program's name just as a space does, and what follows is dropped, hence the
  // empty brackets.
  EXPECT_TRUE(start_install_executive("ECHOER\tone two"));
  // Reading the file straight after both calls relies on each having waited for its program to
  // end.
  EXPECT_EQ(read_file("arguments"), "[one two]\n[]\n");
  EXPECT_FALSE(start_executive("ABSENT"));
  EXPECT_EQ(take_said(), texts{"Unable to run Vantrel Executive."});
}

}  // namespace
}  // namespace qrx::testing
