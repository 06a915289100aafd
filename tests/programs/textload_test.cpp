/*
 * Loads text files into a scratch repository with qrxcic and checks the records, links, messages
 * and exit status that result. Most tests write their input, call load(), which closes the
 * repository and runs the program, and then look at the database through repository.db(). Where a
 * write has to fail on demand, and for unloading, the main functions run inside the test process
 * instead. The later tests break a load off by a full disk, a failed write or a signal, then check
 * that an unload clears what was left. TearDown adds a check that the database is sound after each
 * test.
 */
#include <gmock/gmock.h>

#include <csignal>
#include <thread>

#include "engine/cs_links.h"
#include "engine/cs_records.h"
#include "engine/cs_writers.h"
#include "loader/placeholders.h"
#include "platform/dos/drives.h"
#include "programs/textload/text_loader.h"
#include "programs/unload/unload.h"
#include "repository/component_data.h"
#include "repository/component_model.h"
#include "repository/components.h"
#include "repository/navigation.h"
#include "testing/captured_log.h"
#include "testing/programs.h"
#include "testing/scratch_repository.h"

namespace qrx {
namespace {

using ::testing::AnyOf;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using testing::write_file;

const auto& model = component_schema;

// A line is 21 bytes long with its CR and LF, so 20000 lines make 420,000 bytes. The number in
// front makes the lines differ.
std::string numbered_lines(int count) {
  std::string text;
  for (int line = 1; line <= count; ++line) text += formatted("%06d MOVE A TO B.\r\n", line);
  return text;
}

// Reduces the output to its message numbers in order, so that a test can require an exact sequence
// without repeating the texts.
std::vector<int> messages_of(const testing::run_result& result) {
  return testing::captured_log::numbers_in(result.output);
}

// For a main function that runs within the test, and logs to run.log.
task::start_values started_with(const std::string& arguments) {
  // A main function called here shares its globals with the test and with earlier calls, so the
  // severity left by the last one is cleared.
  kr_max_severity = severity::none;
  return {dos::from_host_path((testing::bin_directory() / "program").string()),
          "-L run.log " + arguments};
}

class TextLoader : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_TRUE(repository.is_sound()); }

  // The options -T TEXT go ahead of the caller's arguments. The repository is closed first, as the
  // program opens the database itself; file() and constructs() then fetch a handle again.
  testing::run_result load(std::vector<std::string> arguments,
                           const testing::run_options& options = {}) {
    repository.close();
    arguments.insert(arguments.begin(), {"qrxcic", "-T", "TEXT"});
    return testing::run_program(arguments, options);
  }

  // Gives 0 when no such file is stored, which the tests use to show that a load left nothing.
  dbkey file(std::string_view key) {
    cs_handle* db = repository.db();
    return cs_find(db, model.SourceFile, key);
  }

  // For each construct in the file's chain: "line:column start-end text".
  std::vector<std::string> constructs(std::string_view key) {
    std::vector<std::string> chain;
    cs_handle* db = repository.db();
    // Goes from the file to its first construct and on from one to the next until no hasNext link
    // is left. Constructs that are stored but not linked into the chain therefore do not show up.
    for (dbkey record = file(key); (record = first_related(db, record, model.hasNext)) != 0;) {
      // The line and column are the first two words of the key: "3 3 1 0 1" with offsets 7 and 8
      // gives "3:3 7-8 b". For an unreadable key the substitute also has two words, so the
      // indexing below holds.
      const std::string name = read_record_key(db, record).value_or("? ?");
      const auto words = split_words(name);
      const construct_data data = read_construct(db, record).value_or(construct_data{});
      chain.push_back(formatted("%s:%s %d-%d %s", words[0], words[1], data.start_offset,
                                data.end_offset, data.text));
    }
    return chain;
  }

  // A code or a type that was stored just before a load broke off may stay, without links.
  void expect_clean_unload(const std::string& name) {
    EXPECT_TRUE(repository.is_sound());
    EXPECT_EQ(unload_main(started_with("-T NOTAG " + name)), 0);
    EXPECT_THAT(repository.contents(),
                Each(Not(AnyOf(StartsWith("SourceFile "), StartsWith("LineNo "),
                               StartsWith("Construct ")))));
  }

  // Shows that a broken load does no lasting harm: after the unload, a new file of the same name
  // loads with no message but its line count, and its chain has all 100 constructs.
  void expect_recovery(const std::string& name) {
    expect_clean_unload(name);
    write_file(name, numbered_lines(100));
    EXPECT_THAT(messages_of(load({name})), ElementsAre(47));
    EXPECT_EQ(constructs(name).size(), 100U);
  }

  testing::scratch_repository repository;
};

TEST_F(TextLoader, StoresExactlyTheRecordsAndLinksOfAFile) {
  const std::vector<std::string> before = repository.contents();
  write_file("a.txt", "a\r\n\r\n  b  \r\n");
  const testing::run_result result = load({"a.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "INFO 47: 3 lines read from a.txt.\n");

  std::vector<std::string> added;
  // set_difference needs both lists sorted, so this relies on the order of contents().
  std::ranges::set_difference(repository.contents(), before, std::back_inserter(added));
  // The offsets follow from the input: "a" is at 0, the blank line at 3, the third line at 5 with
  // its "b" at 7, and the end at 12, or 0x0C. The blank line gets a LineNo but no Construct, and
  // LineNo 4 marks the end of the file.
  EXPECT_THAT(added,
              ::testing::UnorderedElementsAreArray({
                  R"(SourceFile A.TXT = \x03\x00)",
                  R"(LastCode SourceFile = \x01\x00)",
                  "FileCode 1",
                  "FileType TEXT",
                  "ConstructType TEXT 1",
                  R"(LineNo 1 1 = \x00\x00\x00\x00)",
                  R"(LineNo 2 1 = \x03\x00\x00\x00)",
                  R"(LineNo 3 1 = \x05\x00\x00\x00)",
                  R"(LineNo 4 1 = \x0C\x00\x00\x00)",
                  R"(Construct 1 1 1 0 1 = \x00\x00\x00\x00\x01\x00\x00\x00\x00\x00a\x00\x00\x00)",
                  R"(Construct 3 3 1 0 1 = \x07\x00\x00\x00\x08\x00\x00\x00\x00\x00b\x00\x00\x00)",
                  "SourceFile A.TXT -isGranted-> FileCode 1",
                  "FileType TEXT -identifies-> SourceFile A.TXT",
                  "SourceFile A.TXT -hasNext-> Construct 1 1 1 0 1",
                  "Construct 1 1 1 0 1 -hasNext-> Construct 3 3 1 0 1",
                  "ConstructType TEXT 1 -identifies-> Construct 1 1 1 0 1",
                  "ConstructType TEXT 1 -identifies-> Construct 3 3 1 0 1",
                  "LineNo 1 1 -appearsAs-> Construct 1 1 1 0 1",
                  "LineNo 3 1 -appearsAs-> Construct 3 3 1 0 1",
              }));
  EXPECT_FALSE(cs_isinuse(repository.db()));
}

// A COPY statement stores its copybook's placeholder, where a file loaded in its place writes its
// line count.
TEST_F(TextLoader, CountsTheLinesOfAFileWhereAPlaceholderStood) {
  cs_handle* db = repository.db();
  const dbkey copy = cs_store(db, model.Construct, "5 8 1 2 2");
  ASSERT_TRUE(
      cs_relate(db, model.includes, copy, store_marked_missing(db, model.SourceFile, "REC")));
  EXPECT_THAT(repository.contents(), ::testing::Contains(R"(SourceFile REC = \x00\x00)"));
  // The handle is fetched again because a load or unload lies between the calls. The link from the
  // COPY must survive both; what changes is whether its target counts as missing.
  const auto expect_included = [&](bool missing) {
    db = repository.db();
    const dbkey file = cs_find(db, model.SourceFile, "REC");
    EXPECT_EQ(cs_isrel(db, model.includes, copy, file), link_test::present);
    EXPECT_EQ(is_missing_component(db, file), missing);
  };
  write_file("REC", "a\r\n\r\n  b  \r\n");
  EXPECT_EQ(load({"REC"}).output, "INFO 47: 3 lines read from REC.\n");
  EXPECT_THAT(repository.contents(), ::testing::Contains(R"(SourceFile REC = \x03\x00)"));
  expect_included(false);
  repository.close();
  EXPECT_EQ(unload_main(started_with("-T NOTAG REC")), 0);
  // The COPY still refers to REC, so the unload turns it back into a placeholder and does not
  // remove it.
  expect_included(true);
}

TEST_F(TextLoader, FindsTheLinesOfEveryKindOfFile) {
  // Offsets count bytes, while the column and text have tabs expanded: "a", tab, "b" is 1-4 but
  // reads "a   b" at column 8. A last line without a line end is not counted, yet gives a
  // construct. A text is cut at 999 characters, though its end offset stays 5000. Where both kinds
  // of line end occur, the LF between "a" and "b" remains part of the text.
  struct {
    std::string content;
    int line_ends;
    std::vector<std::string> constructs;
  } const cases[] = {
      {"", 0, {}},
      {" \r\n\t\r\n ", 2, {}},
      {"ab\r\ncd", 1, {"1:1 0-2 ab", "2:1 4-5 cd"}},
      {"ab\n\n cd \n", 3, {"1:1 0-2 ab", "3:2 5-7 cd"}},
      {"a\nb\r\n\nc\r\n", 3, {"1:1 0-3 a\nb", "3:1 6-7 c"}},
      {"a\xFF"
       "b\r\nc\r\n",
       2,
       {"1:1 0-3 a\xFF"
        "b",
        "2:1 5-6 c"}},
      {"\ta\tb\t\r\n", 1, {"1:8 1-4 a   b"}},
      {std::string(5000, 'x') + "\nb\n",
       2,
       {"1:1 0-5000 " + std::string(999, 'x'), "2:1 5001-5002 b"}},
      {"\n" + std::string(4094, ' ') + "\r\nb", 1, {"2:1 4097-4097 b"}},
  };
  int number = 0;
  for (const auto& [content, line_ends, expected] : cases) {
    // A new name for each case keeps its constructs apart from those of the cases before.
    const std::string name = formatted("F%d", ++number);
    write_file(name, content);
    EXPECT_EQ(load({name}).output, formatted("INFO 47: %d lines read from %s.\n", line_ends, name));
    EXPECT_THAT(constructs(name), ElementsAreArray(expected)) << name;
  }
}

TEST_F(TextLoader, TakesWildcardsListsAndHostPaths) {
  for (const char* name :
       {"src/a.cbl", "src/b.cbl", "c.jcl", "deep/er/a-rather-long-file-name.txt"}) {
    write_file(name, "x\n");
  }
  write_file("list", "c.jcl\n");
  EXPECT_EQ(
      load({"src\\*.cbl", (repository.path() / "deep/er/a-rather-long-file-name.txt").string()})
          .status,
      0);
  // The names come from a list file here. With a log and -M0 the screen stays empty and the
  // messages are found in run.log.
  const testing::run_result listed = load({"/F", "list", "-L", "run.log", "-M0"});
  EXPECT_EQ(listed.output, "");
  EXPECT_EQ(testing::read_file("run.log"),
            "TEXT Scanner: c.jcl\nINFO 47: 1 lines read from c.jcl.\n");
  // Keys drop the directory, are in capitals and end after 19 characters, which cuts off the rest
  // of the long name along with its extension.
  for (const char* key : {"A.CBL", "B.CBL", "C.JCL", "A-RATHER-LONG-FILE-"}) {
    EXPECT_THAT(constructs(key), ElementsAre("1:1 0-1 x")) << key;
  }
}

TEST_F(TextLoader, OnlyCountsWithTheSyntaxOption) {
  write_file("a", "a\nb\n");
  // The repository NONE makes an ordinary load fail with message 656. That it does no harm here
  // shows that -S does without a repository.
  const testing::run_result result = testing::run_program({"qrxcic", "-S", "-R", "NONE", "a"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "INFO 47: 2 lines read from a.\n");
}

TEST_F(TextLoader, FailsWhenAnyFileFails) {
  for (const char* name : {"a", "b", "c"}) write_file(name, "x\n");
  // A file that is given twice draws message 62 but no failure. A file that cannot be opened or
  // read sets the status to 1 and still gets its line count, and the files after it are loaded:
  // "c" is checked at the end. A pattern without a match or a bad option gives one message and no
  // count.
  struct {
    std::vector<std::string> arguments;
    int status;
    std::vector<int> messages;
  } const cases[] = {
      {{"a", "a", "b"}, 0, {47, 62, 47, 47}},
      {{"none", "c"}, 1, {633, 47, 47}},
      {{"/dev/zero"}, 1, {633, 47}},
      {{"/proc/self/mem"}, 1, {671, 47}},
      {{"*.none"}, 1, {633}},
      {{"-F", "none"}, 1, {633}},
      {{"-R", "NONE", "a"}, 1, {656, 47}},
      {{"-X", "a"}, 1, {50}},
  };
  for (const auto& [arguments, status, messages] : cases) {
    const testing::run_result result = load(arguments);
    EXPECT_EQ(result.status, status) << result.output;
    EXPECT_EQ(messages_of(result), messages) << result.output;
  }
  EXPECT_THAT(constructs("C"), ElementsAre("1:1 0-1 x"));
}

TEST_F(TextLoader, StopsAtAMarkThatIsSet) {
  write_file("a", "x\n");
  cs_setinuse(repository.db(), true);
  const std::vector<std::string> before = repository.contents();
  const testing::run_result result = load({"a", "a"}, {.seconds = 8});
  EXPECT_EQ(result.status, 1);
  // The file is named twice but one pair of messages appears, so the load stops at the first and
  // does not try the second.
  EXPECT_THAT(messages_of(result), ElementsAre(214, 47));
  EXPECT_THAT(result.output, HasSubstr("qrxunlck"));
  EXPECT_EQ(repository.contents(), before);
  // The loader did not set the mark and must not clear it either.
  EXPECT_TRUE(cs_isinuse(repository.db()));
}

TEST_F(TextLoader, WaitsForAnotherWriter) {
  write_file("a", "x\n");
  ASSERT_TRUE(cs_lockwriter(repository.db()));
  const testing::started_program loader = testing::start_program({"qrxcic", "-T", "TEXT", "a"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The loader has had time to start, yet nothing is stored while the test holds the writer's
  // lock.
  EXPECT_EQ(file("A"), 0U);
  // Closing gives up the lock. It has to come before the wait below, or the loader and the test
  // would wait for each other.
  repository.close();
  EXPECT_EQ(testing::wait_for(loader).status, 0);
  EXPECT_NE(file("A"), 0U);
}

TEST_F(TextLoader, RunsBesideOthersOrSaysThatTheDatabaseIsInUse) {
  repository.close();
  std::vector<std::pair<std::string, testing::started_program>> loaders;
  for (int i = 0; i < 8; ++i) write_file(formatted("F%d", i), numbered_lines(300));
  // The input files are all written beforehand, so that the eight loaders start close together and
  // compete for the database.
  for (int i = 0; i < 8; ++i) {
    const std::string name = formatted("F%d", i);
    loaders.emplace_back(name, testing::start_program({"qrxcic", "-T", "TEXT", name}));
  }
  std::vector<std::string> loaded;
  std::vector<std::string> refused;
  for (const auto& [name, loader] : loaders) {
    const testing::run_result result = testing::wait_for(loader);
    (result.status == 0 ? loaded : refused).push_back(name);
    // A loader either succeeds with its line count or reports 214 and fails. Which of them are
    // refused depends on timing, so the test asks just that one succeeds, that the loaded files
    // are whole and that the refused ones left no file record.
    EXPECT_EQ(messages_of(result), (result.status == 0 ? std::vector{47} : std::vector{214, 47}));
  }
  EXPECT_THAT(loaded, Not(IsEmpty()));
  for (const std::string& name : loaded) EXPECT_EQ(constructs(name).size(), 300U);
  for (const std::string& name : refused) EXPECT_EQ(file(name), 0U);
}

TEST_F(TextLoader, StopsAtAFullDisk) {
  write_file("BIG", numbered_lines(20000));
  write_file("NEXT", "x\n");
  repository.close();
  // The room left is 100,000 bytes, less than the 420,000 bytes of BIG itself, so the limit is
  // reached in the middle of the load.
  const std::uint64_t room = std::filesystem::file_size("REPOS.mdb") + 100000;
  const testing::run_result result = load({"BIG", "NEXT"}, {.file_size_limit = room});
  EXPECT_EQ(result.status, 1);
  // The disk is the cause, and no message about a record names another.
  EXPECT_THAT(messages_of(result), ElementsAre(47, 670));
  EXPECT_EQ(file("NEXT"), 0U);
  expect_recovery("BIG");
}

TEST_F(TextLoader, ReportsAFailureOfAnyWriteAndLeavesWhatAnUnloadRemoves) {
  write_file("A", "a\nb\n");
  // Round n lets the nth write fail. If a load made 12 writes, rounds 1 to 12 would fail, and
  // round 13 would run through and end the loop.
  for (int failing = 1;; ++failing) {
    SCOPED_TRACE(failing);
    repository.close();
    // The log is emptied so that the message found below must come from this round.
    write_file("run.log", "");
    int writes = 0;
    dos::set_transfer_fault([&](dos::transfer direction) {
      return direction == dos::transfer::write && ++writes == failing;
    });
    const int status = text_loader_main(started_with("-T TEXT A"));
    // The hook is removed at once: it refers to a local counter, and the unload that follows has
    // to write without hindrance.
    dos::set_transfer_fault(nullptr);
    // Fewer writes than the chosen number means that nothing failed, and then the status must be
    // 0. Otherwise the failure must have been noticed.
    ASSERT_EQ(status, writes < failing ? 0 : 1);
    if (status == 0) break;

    EXPECT_THAT(testing::read_file("run.log"), HasSubstr("ERROR 670: "));
    // A load that broke off can leave the in-use mark set, which would keep the unload out.
    cs_setinuse(repository.db(), false);
    expect_clean_unload("A");
  }
  EXPECT_EQ(constructs("A").size(), 2U);
}

TEST_F(TextLoader, LeavesASoundDatabaseWhenItIsInterrupted) {
  write_file("BIG", numbered_lines(500000));
  repository.close();
  const std::uint64_t under_way = std::filesystem::file_size("REPOS.mdb") + 100000;
  const testing::started_program loader = testing::start_program({"qrxcic", "-T", "TEXT", "BIG"});
  // Growth by 100,000 bytes shows that records are being written. The wait is bounded at 20,000
  // steps of a millisecond or more, and 500,000 lines of input leave the loader plenty still to
  // do.
  for (int i = 0; i < 20000 && std::filesystem::file_size("REPOS.mdb") < under_way; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(loader.process, SIGTERM);
  // The loader must have died of the signal; had it finished first, the test would prove nothing
  // about an interruption.
  ASSERT_EQ(testing::wait_for(loader).signal, SIGTERM);
  // The killed loader could not clear its mark, so the database is unlocked before the unload.
  EXPECT_THAT(testing::run_program({"qrxunlck", "REPOS"}).output, HasSubstr("Database unlocked."));
  expect_recovery("BIG");
}

}  // namespace
}  // namespace qrx
