/*
 * Runs the qrxcrtdb program as a process of its own and checks its exit status, its output and the
 * files it leaves. Each test has a new scratch directory and a password in the environment;
 * `create` runs the program there, and the library then opens the result. The question for a
 * password needs a terminal, so `terminal_run` starts the program on a pseudo terminal instead and
 * plays the user at the other end.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "repository/repository_fixture.h"
#include "repository/source_files.h"
#include "testing/programs.h"

namespace qrx::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

class Qrxcrtdb : public ::testing::Test {
 protected:
  static run_result create(std::vector<std::string> arguments, const run_options& options = {}) {
    arguments.insert(arguments.begin(), "qrxcrtdb");
    return run_program(arguments, options);
  }

  // A refusal needs both: status 1 and a message that contains the reason.
  static void expect_refusal(const run_result& result, const std::string& reason) {
    EXPECT_EQ(result.status, 1) << reason;
    EXPECT_THAT(result.output, HasSubstr(reason));
  }

  scratch_directory directory;
  scoped_variable password{"QRX_PASSWORD", "secret"};
};

TEST_F(Qrxcrtdb, MakesARepositoryThatItsAdministratorCanUse) {
  const run_result result = create({});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "");
  EXPECT_TRUE(is_sound_database("TDX"));
  EXPECT_TRUE(is_sound_database("REPOS"));
  // Without -N the component database takes more than 4 MB. Tests that need no such size pass "-N
  // 100".
  EXPECT_GT(fs::file_size("REPOS.mdb"), 4 * 1'000'000U);
  EXPECT_TRUE(fs::is_directory("SOURCE"));

  const owned_session session = open_repository("TDX");
  ASSERT_TRUE(login_user(session.get(), "KOLTRIB", "SECRET"));
  EXPECT_EQ(get_parameter(session.get(), "SOURCEPATH"), "D:\\SOURCE");
  EXPECT_EQ(list_records_of_type(session->admin.get(), "FileTypeTdx").size(), 1U);
  EXPECT_EQ(get_file_type_loader(session.get(), "TEXT"), "QRXTXT");
}

TEST_F(Qrxcrtdb, TakesItsOptionsAndThePageSize) {
  fs::create_directory("BIG");
  {
    const scoped_variable page_size("PAGESIZE", "1024");
    // Options work in either case and with "-" or "/". Naming TEXT=QRXTXT repeats the default
    // assignment and is accepted, whereas another loader for TEXT is refused in the next test.
    ASSERT_EQ(create({"-r", "ADMIN", "-D", directory.path() / "BIG/INV", "-N", "100", "/U", "ann",
                      "-T", "cobol=qrxcob", "-T", "TEXT=QRXTXT"})
                  .status,
              0);
  }
  constexpr std::size_t page_size_offset = 26;
  for (const char* file : {"ADMIN.mdb", "BIG/INV.mdb"}) {
    // The page size is read straight from the file, as a 16-bit little-endian number, so the check
    // does not depend on the engine that wrote it.
    EXPECT_EQ(load_le<std::uint16_t>(bytes_of(read_file(file)), page_size_offset), 1024) << file;
  }
  EXPECT_TRUE(is_sound_database("ADMIN"));
  EXPECT_TRUE(is_sound_database("BIG\\INV"));

  const owned_session session = open_repository("ADMIN");
  ASSERT_TRUE(login_user(session.get(), "ANN", "SECRET"));
  EXPECT_EQ(get_parameter(session.get(), "DBPATH"), "D:\\BIG\\INV");
  EXPECT_EQ(get_file_type_loader(session.get(), "COBOL"), "QRXCOB");
}

TEST_F(Qrxcrtdb, SaysWhyItRefusesAndLeavesNothingBehind) {
  const std::pair<std::vector<std::string>, std::string> refusals[] = {
      {{"REPOS"}, "'REPOS' is not an option"},
      {{"-R"}, "-R needs a value"},
      {{"-N", "0"}, "-N takes a number"},
      {{"-N", "99999999999"}, "-N takes a number"},
      {{"-T", "COBOL"}, "TYPE=LOADER"},
      {{"-T", "TEXT=QRXCIC"}, "run by QRXTXT already"},
      {{"-N", "100", "-T", "PLI=QRXPLI"}, "no loader QRXPLI"},
      {{"-U", ""}, "need a name"},
      {{"-R", "TDX.MDB"}, "'.'"},
      {{"-D", "tdx"}, "cannot both be"},
      {{"-D", std::string(48, 'R')}, "QRX_DRIVES"},
      {{"-D", "NOWHERE\\REPOS"}, "directories exist"},
  };
  for (const auto& [arguments, reason] : refusals) expect_refusal(create(arguments), reason);
  // The limit of 1 MB is below the default size of the component database, so the creation fails
  // while it writes. The directory must be empty after that too, as checked below.
  expect_refusal(create({}, {.file_size_limit = 1'000'000}), "free space");
  for (const char* bad : {"", "elevenchars"}) {
    const scoped_variable bad_password("QRX_PASSWORD", bad);
    expect_refusal(create({}), "1 to 10 characters");
  }

  const run_result usage = create({"-H"});
  EXPECT_EQ(usage.status, 0);
  EXPECT_THAT(usage.output, HasSubstr("Usage: qrxcrtdb"));
  EXPECT_TRUE(fs::is_empty(directory.path()));

  // There is room for D:\<44>\R, but not for D:\<44>\SOURCE.
  fs::create_directory(std::string(44, 'D'));
  // The component path has 3 + 44 + 2 = 49 characters, the SOURCE path 3 + 44 + 7 = 54. This case
  // comes last because its directory would upset the check for emptiness above.
  fs::current_path(std::string(44, 'D'));
  expect_refusal(create({"-D", "R"}), "SOURCE is longer");
}

TEST_F(Qrxcrtdb, PutsNoFileAtRisk) {
  for (const auto& [file, reason] : {std::pair{"tdx.mdb", "exists already"},
                                     {"REPOS.MDB", "exists already"},
                                     {"source/PAY.CBL", "unloading would delete"},
                                     {"TDX.unfinished/PAY.CBL", "in the way"},
                                     {"REPOS.unfinished/REPOS.mdb", "where qrxcrtdb makes"}}) {
    write_file(file, "precious");
    expect_refusal(create({}), reason);
    EXPECT_EQ(read_file(file), "precious");
    // Removes the first part of the path, such as the whole "source" directory, so that the next
    // case meets its own obstacle alone.
    fs::remove_all(fs::path(file).begin()->string());
  }
}

// Runs the program at a terminal, up to its prompt.
struct terminal_run {
  terminal_run() : terminal(::posix_openpt(O_RDWR | O_NOCTTY)) {
    ::grantpt(terminal);
    ::unlockpt(terminal);
    // Both names are made before the fork, so the child has only system calls left to do.
    const std::string program = bin_directory() / "qrxcrtdb";
    const std::string device = ::ptsname(terminal);
    other_end = ::open(device.c_str(), O_RDWR | O_NOCTTY);
    // The child takes the terminal as its three standard streams. The alarm survives `execl` and
    // ends a program that hangs; status 127 means that it could not be started.
    process = ::fork();
    if (process == 0) {
      for (const int standard : {0, 1, 2}) ::dup2(other_end, standard);
      ::alarm(60);
      ::execl(program.c_str(), "qrxcrtdb", "-N", "100", nullptr);
      ::_exit(127);
    }
    // The constructor returns once the colon has arrived, so a test finds the program waiting for
    // its answer.
    prompt = read_up_to(':');
  }

  ~terminal_run() {
    ::close(other_end);
    ::close(terminal);
  }

  // Reads single characters so that nothing after `last` is lost to the next call. It also stops
  // after 60 seconds without output or when reading fails, and returns what it has by then.
  std::string read_up_to(char last) const {
    std::string text;
    pollfd ready{.fd = terminal, .events = POLLIN};
    for (char c = 0; c != last && ::poll(&ready, 1, 60'000) == 1 && ::read(terminal, &c, 1) == 1;)
      text += c;
    return text;
  }

  // To be called once for each run, as the destructor closes the terminal but does not collect the
  // process.
  int wait() const {
    int status = 0;
    ::waitpid(process, &status, 0);
    return status;
  }

  // Asks through `other_end`, which this process keeps open, so the settings can still be read
  // after the program has ended.
  bool echoes() const {
    termios settings{};
    return ::tcgetattr(other_end, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
  }

  int terminal;
  int other_end = -1;
  pid_t process = -1;
  std::string prompt;
};

TEST_F(Qrxcrtdb, AsksForThePasswordWithoutEcho) {
  const scoped_variable no_password("QRX_PASSWORD", std::nullopt);
  const terminal_run interrupted;
  EXPECT_FALSE(interrupted.echoes());
  ::kill(interrupted.process, SIGTERM);
  // The program must put the echo back and still die by the signal. Waiting comes first, or the
  // settings might be read too early.
  EXPECT_TRUE(WIFSIGNALED(interrupted.wait()));
  EXPECT_TRUE(interrupted.echoes());

  const terminal_run answered;
  EXPECT_EQ(answered.prompt, "Password for KOLTRIB:");
  ASSERT_EQ(::write(answered.terminal, "typed\n", 6), 6);
  EXPECT_THAT(answered.read_up_to('\n'), Not(HasSubstr("typed")));
  EXPECT_EQ(answered.wait(), 0);
  EXPECT_TRUE(answered.echoes());
  EXPECT_EQ(get_user_password("KOLTRIB", "TDX"), "TYPED");
}

}  // namespace
}  // namespace qrx::testing
