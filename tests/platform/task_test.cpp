// Command lines, start-up and interrupts.
#include <gmock/gmock.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos/directory.h"
#include "platform/dos/file.h"
#include "platform/task/command_line.h"
#include "platform/task/start.h"
#include "platform/task/yield.h"
#include "support/kr_bytes.h"
#include "testing/scratch_directory.h"

namespace qrx::task {
namespace {

using ::testing::ElementsAre;
using ::testing::ExitedWithCode;
using ::testing::KilledBySignal;
using testing::scratch_directory;

// The pointers in argv lead into the strings of arguments, so the program name must go in at index
// 0 before the first pointer is taken.
int run_with(std::vector<std::string> arguments, main_function program) {
  arguments.insert(arguments.begin(), "program");
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  return run(static_cast<int>(argv.size()), argv.data(), program);
}

TEST(CommandLine, IsSplitAtWhiteSpaceAndQuotes) {
  EXPECT_THAT(split_arguments(" \t\r\n"), ElementsAre());
  // An apostrophe inside a word is plain text. A closing quote ends its argument, so "b c"d gives
  // two, and a quote left open takes all that follows, the last space included.
  EXPECT_THAT(split_arguments(R"( a	it's "b c"d '"' "" 'to the end )"),
              ElementsAre("a", "it's", "b c", "d", "\"", "", "to the end "));
}

TEST(StartUp, HandsOnEveryArgumentAndHostPathsInDosForm) {
  const scratch_directory scratch;
  // Static, so that the lambda can reach it without a capture.
  static start_values received;
  const int status = run_with({"/TYPE", "", "a b", "'", "say \"so\"", "it's\"", "rel/ative",
                               scratch.path() / "my dir/*.cbl"},
                              [](const start_values& values) {
                                received = values;
                                return 7;
                              });
  EXPECT_EQ(status, 7);
  EXPECT_THAT(split_arguments(received.command_line),
              ElementsAre("/TYPE", "", "a b", "'", "say \"so\"", "it's\"", "rel/ative",
                          "D:\\my dir\\*.cbl"));
  EXPECT_TRUE(dos::is_same_file(received.program_path, "/proc/self/exe"));
}

TEST(StartUp, RefusesAnArgumentThatNoCommandLineCanCarry) {
  const auto program = [](const start_values&) { return 0; };
  // The space calls for quotes, but the argument holds both kinds, so either would close too
  // early. Counted with the program name as 0, it is argument 2.
  EXPECT_EXIT(std::_Exit(run_with({"a", "' \""}, program)), ExitedWithCode(1), "argument 2");
}

TEST(StartUp, KeepsMessagesOutOfAreaFilesAndMakesASizeLimitAnError) {
  const scratch_directory scratch;
  const auto program = [](const start_values&) {
    // With descriptor 1 closed, the new file would get that number, the lowest one free, and "hi"
    // would land in it, unless run fills the gap first.
    const dos::owned_file area = dos::create_file("AREA");
    std::puts("hi");
    std::fflush(stdout);
    return dos::write_at(*area, 8, bytes_of("x")) ? 0 : 1;
  };
  const auto badly_started = [&] {
    // "hi" and its line end are three bytes and fit, so a stray message would show in AREA. The
    // write at offset 8 lies past the limit and, with SIGXFSZ at its default, would kill the
    // process instead of failing.
    const rlimit four_bytes{4, 4};
    ::setrlimit(RLIMIT_FSIZE, &four_bytes);
    std::signal(SIGXFSZ, SIG_DFL);
    ::close(STDOUT_FILENO);
    std::_Exit(run_with({}, program));
  };
  EXPECT_EXIT(badly_started(), ExitedWithCode(1), "");
  EXPECT_EQ(testing::read_file("AREA"), "");
}

// EXPECT_EXIT matches its pattern against stderr, which is unbuffered, so words said before a
// fatal signal are not lost.
void say(const char* word) { std::fputs(word, stderr); }

// The cleanup calls Yield and release_interrupts itself, and neither may start it again: the
// patterns below allow a single "tidy ".
void tidy_up() {
  Yield();
  release_interrupts();
  say("tidy ");
}

TEST(Interrupts, WaitForYield) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    const auto program = [&] {
      std::signal(signal, SIG_DFL);
      hold_interrupts(tidy_up);
      Yield();
      // Held until the second Yield, which runs the cleanup and then lets the same signal end the
      // process, so "more " is not reached.
      std::raise(signal);
      say("work ");
      Yield();
      say("more ");
    };
    EXPECT_EXIT(program(), KilledBySignal(signal), "^work tidy $");
  }
}

TEST(Interrupts, WaitForTheLastRelease) {
  const auto program = [] {
    hold_interrupts(tidy_up);
    hold_interrupts(tidy_up);
    std::raise(SIGTERM);
    // Holds are counted: this release leaves one of two, so "work " still comes out.
    release_interrupts();
    say("work ");
    release_interrupts();
    say("more ");
  };
  EXPECT_EXIT(program(), KilledBySignal(SIGTERM), "^work tidy $");
}

TEST(Interrupts, TakeEffectAtOnceWhenRepeatedOrNotHeld) {
  const auto repeated = [] {
    hold_interrupts(tidy_up);
    std::raise(SIGTERM);
    // The second signal does not wait for a Yield and skips the cleanup, so a program that never
    // yields can still be ended.
    std::raise(SIGTERM);
    say("work ");
  };
  EXPECT_EXIT(repeated(), KilledBySignal(SIGTERM), "^$");
  const auto released = [] {
    hold_interrupts(tidy_up);
    release_interrupts();
    std::raise(SIGTERM);
    say("work ");
  };
  EXPECT_EXIT(released(), KilledBySignal(SIGTERM), "^$");
}

TEST(Interrupts, ThatWereIgnoredStayIgnored) {
  const auto under_nohup = [] {
    std::signal(SIGHUP, SIG_IGN);
    hold_interrupts();
    std::raise(SIGHUP);
    // Had the hold recorded the ignored signal, this release would end the process; the raise
    // after it checks that SIGHUP is still ignored.
    release_interrupts();
    std::raise(SIGHUP);
    std::_Exit(0);
  };
  EXPECT_EXIT(under_nohup(), ExitedWithCode(0), "");
}

// With the read end closed, the write raises SIGPIPE. The word comes out only if the process
// survives that and sees the write fail.
void write_to_broken_pipe() {
  std::array<int, 2> ends{};
  if (::pipe(ends.data()) == 0 && ::close(ends[0]) == 0 && ::write(ends[1], "x", 1) < 0) {
    say("failed ");
  }
}

TEST(BrokenPipes, DoNotEndAProgramThatHasBegunToWrite) {
  const auto writer = [] {
    std::signal(SIGPIPE, SIG_DFL);
    hold_interrupts(tidy_up);
    write_to_broken_pipe();
    write_to_broken_pipe();
    Yield();
    // The protection outlasts the hold: the third write fails without ending the process either.
    release_interrupts();
    write_to_broken_pipe();
    std::_Exit(0);
  };
  EXPECT_EXIT(writer(), ExitedWithCode(0), "^failed failed failed $");
  const auto reader = [] {
    std::signal(SIGPIPE, SIG_DFL);
    // Start-up alone leaves SIGPIPE deadly; it is the hold that changes this.
    run_with({}, [](const start_values&) { return 0; });
    write_to_broken_pipe();
  };
  EXPECT_EXIT(reader(), KilledBySignal(SIGPIPE), "^$");
}

}  // namespace
}  // namespace qrx::task
