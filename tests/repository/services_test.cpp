/*
 * Follows services from their files to the programs they start. Parameters between tildes are
 * replaced, service files with their includes become a list of commands, and that list is run by
 * way of a script file. The service tests share a user who is logged in and whose SERVICEPATH
 * decides where service files are found; the launching tests need no repository. The programs are
 * shell scripts that log their calls in calls.txt, which shows what was started, with which
 * arguments and in which order.
 */
#include "repository/services.h"

#include <csignal>

#include "platform/dos/drives.h"
#include "repository/launch.h"
#include "repository/registration.h"
#include "repository/repository_fixture.h"
#include "repository/service_helpers.h"

namespace qrx::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A program that appends its name and its arguments to calls.txt, and then does `more`.
void write_program(const fs::path& path, const std::string& more = "") {
  // The shell's printf repeats its format for each argument, so BIN/copy called with x and y logs
  // "[BIN/copy][x][y]". The path goes into the script unquoted and must not contain characters
  // special to the shell.
  write_file(path, "#!/bin/sh\nprintf '[%s]' " + path.string() +
                       " \"$@\" >>calls.txt\necho >>calls.txt\n" + more);
  fs::permissions(path, fs::perms::owner_all);
}

launch_result run(const std::vector<std::string>& commands) {
  // The caller's path matters: programs are looked for in its directory, BIN, first.
  return run_commands(commands, {.program_path = "D:\\BIN\\QRXDEL.EXE"});
}

class Services : public repository_fixture {
 protected:
  // The search path has a missing directory, an empty entry and one with a backslash at its end,
  // none of which may stop the search. The login comes last so that the session knows the
  // parameter; one added later needs `build_parameter_tree`.
  void SetUp() override {
    ASSERT_TRUE(add_state("TEST") && add_script("Promote", {"promote.svc", "TEST"}) &&
                add_user("ANN") &&
                add_user_parameter("ANN", "SERVICEPATH", "D:\\NONE;;D:\\SVC\\;D:\\") &&
                login_user(session(), "ANN", "PW"));
  }

  const KR_TNODE* service(std::string_view name) {
    return kr_tfind(session()->services.get(), name);
  }

  // Starts with an empty list, so after a failure the list shows just what this build produced.
  bool build(std::string_view name, const service_subject& subject) {
    list = {};
    return build_service_commands(session(), list, service(name), subject);
  }

  command_list list;
};

TEST_F(Services, ExpandParametersWithinTheLimit) {
  struct expansion {
    std::string text, result;
    bool complete;
  };
  // The limit is 255 characters: 249 and the 6 of "D:\DEV" just fit. One more and the value is
  // left out whole, though the "!" after it is still added. Plain text is cut at the limit
  // instead.
  const std::string filler(249, 'x');
  const expansion expansions[] = {
      {"~userid~\n~DEVPATH~~USERID~\n", "ANND:\\DEVANN", true},
      {"a ~USERID~ ~ b", "a ANN ~ b", true},
      {"~nosuch~ ~USERID~", "(Parm NOSUCH is missing) ANN", false},
      {filler + "~DEVPATH~\n", filler + "D:\\DEV", true},
      {filler + "x~DEVPATH~!", filler + "x!", false},
      {filler + "1234567", filler + "123456", false},
  };
  // Copies each entry, as the text is expanded in place.
  for (auto [text, result, complete] : expansions) {
    EXPECT_EQ(expand_parameters(session(), text), complete) << result;
    EXPECT_EQ(text, result);
  }
}

TEST_F(Services, KnowTheirFileForTheTimeOfTheCallOnly) {
  write_file("SVC/cancel.svc", "~LOADPATH~|~FILENAME~|~FILEROOT~|~FILEEXT~|~LINENO~|~TDX~\n");
  // The extension begins at the first dot of the file name, so PAY.X.Y gives PAY and X.Y, while
  // the dot in the directory V1.2 does not count. A line number of -3 becomes 1.
  for (const auto& [file, command] :
       {std::pair{"C:\\V1.2\\PAY.X.Y", "C:\\V1.2|PAY.X.Y|C:\\V1.2\\PAY|X.Y|1|TDX"},
        {"C:PAY.CBL", "C:|PAY.CBL|C:PAY|CBL|1|TDX"},
        {"src/PAY.CBL", "src|PAY.CBL|src/PAY|CBL|1|TDX"}}) {
    EXPECT_TRUE(build("Cancel", {.file_name = file, .line = -3}));
    EXPECT_THAT(list.commands, ElementsAre(command));
  }
  EXPECT_FALSE(build("Cancel", {.file_name = "PAY."}));
  EXPECT_THAT(list.commands,
              ElementsAre("(Parm LOADPATH is missing)|PAY.|PAY|(Parm FILEEXT is missing)|1|TDX"));

  ASSERT_TRUE(add_user_parameter("ANN", "FILETYPE", "MINE") && build_parameter_tree(session()));
  std::string text = "~FILENAME~ ~FILETYPE~ ~PGMNAME~ ~LINENO~";
  // The user's own FILETYPE wins over the type passed for the file. The parameters of the file are
  // gone after the call, and the user's value is still there.
  EXPECT_TRUE(expand_file_text(session(), text, {"C:\\PAY.CBL", "COBOL", "PAYROLL", 70000}));
  EXPECT_EQ(text, "C:\\PAY.CBL MINE PAYROLL 70000");
  EXPECT_EQ(get_parameter(session(), "FILENAME"), std::nullopt);
  EXPECT_EQ(get_parameter(session(), "FILETYPE"), "MINE");
}

TEST_F(Services, IncludeOtherFilesButNeverThemselves) {
  // The "!" line is dropped before its unknown parameter can do harm, and the blank line is
  // skipped. Including the same file twice in turn is allowed; what follows its name is ignored.
  write_file("SVC/main.svc",
             "! ~NOSUCH~\r\n\r\n  FIRST\r\n   @common.svc ignored\n@COMMON.SVC\nLAST");
  write_file("common.svc", "COMMON ~USERID~\n");
  EXPECT_TRUE(read_service_file(session(), list, "main.svc"));
  EXPECT_THAT(copy_command_list(&list)->commands,
              ElementsAre("  FIRST", "COMMON ANN", "COMMON ANN", "LAST"));

  // In turn: a file that does not exist, an include without a name, a circle back to main.svc
  // under another spelling, and a line of 256 characters, one over the limit.
  for (const std::string& content : {std::string("@none.svc\n"), std::string("@\n"),
                                     std::string("@..\\SVC\\MAIN.SVC\n"), std::string(256, 'x')}) {
    write_file("common.svc", content);
    EXPECT_FALSE(read_service_file(session(), list, "main.svc")) << content;
  }
}

TEST_F(Services, AreListedWithTheReservedOnesFirst) {
  const std::optional<service_list> services = list_services(session());
  // The nine scripts of a new repository and Promote from `SetUp`.
  ASSERT_TRUE(services && services->size() == 10);
  EXPECT_STREQ((*services)[0]->key, "InitialLoad");
  EXPECT_STREQ((*services)[1]->key, "Cancel");
  EXPECT_EQ(service_order((*services)[0]), 1);
  EXPECT_EQ(service_order(nullptr), 99);

  write_file("SVC/INITIAL.SVC", "");
  write_file("SOURCE/PAY.CBL", "");
  EXPECT_TRUE(service_file_exists(session(), (*services)[0]));
  EXPECT_FALSE(service_file_exists(session(), (*services)[1]));
  EXPECT_EQ(find_source_file(session(), "PAY.CBL"), "D:\\SOURCE\\PAY.CBL");
  EXPECT_EQ(find_source_file(session(), "INITIAL.SVC"), std::nullopt);

  repository.close();
  // `session()` opens the repository again, but without a login, and so there are no services to
  // list.
  EXPECT_FALSE(list_services(session()));
  EXPECT_EQ(file_query_error, file_query_code::no_services);
}

TEST_F(Services, BecomeCommandsThatRunAndEndWithTheStateChange) {
  write_file("promote.svc", "COPY \"~FILENAME~\" ~DEVPATH~\n");
  ASSERT_TRUE(register_source_file(session(), "COBOL", "PAY.CBL"));
  ASSERT_TRUE(build("Promote", {.file_name = "PAY.CBL"}));
  EXPECT_EQ(list.commands.back(), "QRXSTATE DB:TDX UR:ANN PW:PW FR:NUL TO:TEST FL:PAY.CBL LG:NUL");

  write_program("BIN/copy");
  write_program("BIN/qrxstate");
  // The colon ends the path part, so ~FILENAME~ is just LIVE. The state change gets the whole name
  // as one argument, and the "TO:" within it does not become a target state.
  ASSERT_TRUE(build("Promote", {.file_name = "A TO:LIVE"}));
  EXPECT_EQ(run(list.commands), launch_result::done);
  EXPECT_EQ(read_file("calls.txt"),
            "[BIN/copy][LIVE][D:\\DEV]\n"
            "[BIN/qrxstate][DB:TDX][UR:ANN][PW:PW][FR:NUL][TO:TEST][FL:A TO:LIVE][LG:NUL]\n");

  // Without this record the state change cannot be made: the build fails, though the commands of
  // the service file stay in the list.
  ASSERT_TRUE(cs_delete(admin(), admin_schema.UserView, "ANN:DEVELOPMENT"));
  EXPECT_FALSE(build("Promote", {.file_name = "PAY.CBL"}));
  EXPECT_THAT(list.commands, ElementsAre("COPY \"PAY.CBL\" D:\\DEV"));
}

TEST_F(Services, FailWithTheirFileThoughTheStateChangeCanBeMade) {
  // Reading stops at the line with the missing parameter, so NEVER is not reached. The state
  // change is still added, but the build as a whole fails.
  write_file("promote.svc", "COPY ~NOSUCH~\nNEVER\n");
  EXPECT_FALSE(build("Promote", {.file_name = "PAY.CBL"}));
  EXPECT_THAT(list.commands,
              ElementsAre("COPY (Parm NOSUCH is missing)", ::testing::StartsWith("QRXSTATE ")));
}

TEST_F(Services, LetNoFileNameAddAnArgument) {
  ASSERT_TRUE(add_user_parameter("ANN", "OPTIONS", "-A -B") && build_parameter_tree(session()));
  // The file name stands both inside and outside quotes and must remain one argument in each
  // place. OPTIONS is the user's own parameter and does split into two.
  write_file("cancel.svc", "COPY ~OPTIONS~ \"~FILENAME~\" ~DEVPATH~\\~FILENAME~ -T ~FILETYPE~\n");
  write_program("BIN/copy");
  for (const std::string name : {"MY PAY.CBL", "A\" -R \"B", "'A -R B'", "O'NEIL.CBL"}) {
    fs::remove("calls.txt");
    ASSERT_TRUE(build("Cancel", {.file_name = name, .file_type = "\"cobol\" -R X"})) << name;
    EXPECT_EQ(run(list.commands), launch_result::done);
    EXPECT_EQ(read_file("calls.txt"),
              formatted("[BIN/copy][-A][-B][%s][D:\\DEV\\%s][-T][\"cobol\" -R X]\n", name, name));
  }
  // Refused are a tab and a name with both kinds of quotes; a name with one kind can still be
  // enclosed in the other.
  for (const char* name : {"A\t-R", "A' \"B"}) EXPECT_FALSE(build("Cancel", {.file_name = name}));
}

TEST(ServiceHelpers, CopyATextWholeOrFail) {
  const scratch_directory directory;
  const std::string long_line(198, 'x');
  write_file("SRC/PAY.CBL", long_line + "\r\nend");
  fs::create_directory("DEV");
  EXPECT_TRUE(copy_text_file("SRC/PAY.CBL", "D:\\DEV"));
  EXPECT_EQ(read_file("DEV/PAY.CBL"), long_line + "\nend");

  // Source and target are the same file here. This copy and the next must fail before the target
  // is emptied, as the comparison below shows.
  EXPECT_FALSE(copy_text_file("DEV\\PAY.CBL", "dev\\"));
  EXPECT_FALSE(copy_text_file("NONE", "DEV\\PAY.CBL"));
  EXPECT_EQ(read_file("DEV/PAY.CBL"), long_line + "\nend");
  // On Linux each write to /dev/full fails for lack of space.
  EXPECT_FALSE(copy_text_file("DEV\\PAY.CBL", "/dev/full"));
}

TEST(ServiceHelpers, CutReportsAndTrimTexts) {
  const scratch_directory directory;
  service_report("A.LOG", "%s", {""});
  EXPECT_FALSE(fs::exists("A.LOG"));
  service_report("A.LOG", "%d%s", {1, std::string(300, 'x')});
  EXPECT_EQ(read_file("A.LOG"), '1' + std::string(254, 'x'));

  std::string text = " a \t\n";
  // Returns the last character that remains, 0 if blanks were all there was, and 1 if the text was
  // empty already.
  EXPECT_EQ(trim_right(text), 'a');
  EXPECT_EQ(text, " a");
  text = " \n";
  EXPECT_EQ(trim_right(text), 0);
  EXPECT_EQ(trim_right(text), 1);
}

TEST(Launching, GoesThroughAPrivateScriptWithAFreeName) {
  const scratch_directory directory;
  // The numbers 0 and 1 are taken, one of them in lower case, so the script must become
  // SCRIPT2.BLD and leave both files alone.
  write_file("SCRIPT0.BLD", "zero");
  write_file("script1.bld", "one");
  write_program("qrxunld");
  write_program("LIB/qrxunld");
  // The script is deleted after the run, so a program copies it while it exists; -p keeps the
  // permissions for the check below.
  write_program("BIN/keep", "cp -p SCRIPT2.BLD kept");

  // "(NoShell)" says that the program's base name is here or on PATH, whatever directory is given.
  EXPECT_EQ(run({"QRXUNLD C:\\SRC\\A$B.CBL -T #1 ^$ ^", "D:\\LIB\\QRXUNLD.EXE x", "keep"}),
            launch_result::done);
  // In the script "$" and "#" get a "^" before them, while a "^" of the command stays single: "^$"
  // becomes "^^$". The programs still receive the original arguments.
  EXPECT_EQ(read_file("kept"),
            ".Ignore\nTARGET:\n     (NoShell)QRXUNLD C:\\SRC\\A^$B.CBL -T ^#1 ^^$ ^\n"
            "     (NoShell)D:\\LIB\\QRXUNLD.EXE x\n     keep\n");
  EXPECT_EQ(fs::status("kept").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(read_file("calls.txt"),
            "[qrxunld][C:\\SRC\\A$B.CBL][-T][#1][^$][^]\n[LIB/qrxunld][x]\n[BIN/keep]\n");
  EXPECT_FALSE(fs::exists("SCRIPT2.BLD"));
  EXPECT_EQ(read_file("SCRIPT0.BLD") + read_file("script1.bld"), "zeroone");
  EXPECT_EQ(run({}), launch_result::done);
}

TEST(Launching, RunsTheProgramThatACommandNamesEvenWhenItLooksLikeAMark) {
  const scratch_directory directory;
  write_program("BIN/pa");
  // Written by hand, as `write_program` would put the parentheses unquoted into the shell script.
  write_file("BIN/(NoShell)pa", "#!/bin/sh\necho \"[marked][$*]\" >>calls.txt\n");
  fs::permissions("BIN/(NoShell)pa", fs::perms::owner_all);
  write_program("BIN/keep", "cp -p SCRIPT0.BLD kept");
  EXPECT_EQ(run({"(NoShell)pa x", " (NoShell)pa y", "keep"}), launch_result::done);
  EXPECT_EQ(read_file("calls.txt"), "[marked][x]\n[marked][y]\n[BIN/keep]\n");
  EXPECT_EQ(read_file("kept"),
            ".Ignore\nTARGET:\n     (NoShell)(NoShell)pa x\n     (NoShell) (NoShell)pa y\n"
            "     keep\n");
}

TEST(Launching, GivesExactlyTheArgumentsInTheCurrentDirectory) {
  const scratch_directory directory;
  write_program("BIN/qrxunld");
  fs::create_directory("WORK");
  ASSERT_TRUE(dos::change_directory("WORK"));
  const std::string long_word(5000, 'w');
  // Quotes group words and are removed, but no shell takes part: "*", "$HOME;ls" and ">out" arrive
  // as they are.
  EXPECT_EQ(run({get_unload_program_name() + " 'a \"b' \"\" * $HOME;ls `id` >out " + long_word}),
            launch_result::done);
  EXPECT_EQ(read_file(directory.path() / "WORK/calls.txt"),
            "[BIN/qrxunld][a \"b][][*][$HOME;ls][`id`][>out][" + long_word + "]\n");
}

TEST(Launching, LooksBesideTheCallerThenHereThenOnThePath) {
  const scratch_directory directory;
  const scoped_variable path("PATH", (directory.path() / "TOOLS").string());
  // BIN/a wins over a, and b here wins over TOOLS/b. The file c is not executable, so the search
  // goes on to TOOLS/c.exe. A command with a directory runs the program there.
  for (const char* program : {"BIN/a", "a", "b", "TOOLS/b", "TOOLS/c.exe"}) write_program(program);
  write_file("c", "no program");
  EXPECT_EQ(run({"A.EXE", "b", "C", "D:\\TOOLS\\B"}), launch_result::done);
  EXPECT_EQ(read_file("calls.txt"), "[BIN/a]\n[b]\n[TOOLS/c.exe]\n[TOOLS/b]\n");
}

TEST(Launching, ReportsAFailureAndGoesOn) {
  const scratch_directory directory;
  write_program("BIN/good");
  write_program("BIN/bad", "exit 3");
  write_program("BIN/killed", "kill -9 $$");
  // An exit status, a signal, an unknown program and a directory without the program all count as
  // failures, yet the next command runs and the script is removed.
  for (const std::string failing : {"bad", "killed", "missing", "D:\\good"}) {
    fs::remove("calls.txt");
    EXPECT_EQ(run({failing, "good"}), launch_result::failed) << failing;
    EXPECT_TRUE(read_file("calls.txt").ends_with("[BIN/good]\n")) << failing;
    EXPECT_FALSE(fs::exists("SCRIPT0.BLD"));
  }

  fs::remove("calls.txt");
  // A line break would make a further line in the script, so the whole list is refused and not
  // even the first command runs.
  EXPECT_EQ(run({"good", "good\n     good"}), launch_result::failed);
  EXPECT_THAT(read_file("calls.txt"), IsEmpty());
}

TEST(LaunchingDeathTest, LeavesNoScriptAndStartsNoMoreAfterASignal) {
  const scratch_directory directory;
  // The parent of this program is the process that executes `run`, a child of the test made by
  // `EXPECT_EXIT`. It must remove its script and then die by the same signal.
  write_program("BIN/interrupt", "kill -TERM $PPID");
  write_program("BIN/later");
  EXPECT_EXIT(run({"interrupt", "later"}), ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_EQ(read_file("calls.txt"), "[BIN/interrupt]\n");
  EXPECT_FALSE(fs::exists("SCRIPT0.BLD"));
}

}  // namespace
}  // namespace qrx::testing
