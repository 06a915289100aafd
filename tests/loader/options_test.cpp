/*
 * Tests the loader's way from a command line to its input files: options are parsed into
 * loader_options and an input_spec, and the driver then expands names and list files and hands the
 * results to a call-back or a parser. The fixture LoaderRun serves both groups of tests. Options,
 * severity and parser state are globals that outlive a run, so the helpers reset what would
 * disturb the next one.
 */
#include "loader/options.h"

#include <gmock/gmock.h>

#include "loader/command_line.h"
#include "loader/input_driver.h"
#include "platform/dos/drives.h"
#include "testing/captured_log.h"
#include "testing/parser_definition.h"

namespace qrx {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// parse() puts a program path and -L in front of the given words, so messages reach the captured
// log. run() parses too and records in seen the names that the driver hands over.
class LoaderRun : public ::testing::Test {
 protected:
  std::optional<input_spec> parse(const std::string& command_line) {
    const std::string program =
        dos::from_host_path((testing::bin_directory() / "Load.EXE").string());
    return parse_loader_options(split_command_line({program, "-L captured.log " + command_line}));
  }

  // A file named STOP draws a fatal message.
  driver_result run(const std::string& command_line) {
    // The highest severity stays from run to run, and a fatal one left over would look like a stop
    // in this run.
    kr_max_severity = severity::none;
    seen.clear();
    return process_input_files(
        input_mode::call_back, parse(command_line), [&](std::string_view name) {
          seen.emplace_back(name);
          // Other names raise an error, which shows that an error alone does not stop the driver.
          kr_max_severity = name.ends_with("STOP") ? severity::fatal : severity::error;
          return false;
        });
  }

  testing::scratch_directory directory;
  testing::captured_log log;
  std::vector<std::string> seen;
};

using Options = LoaderRun;
using InputDriver = LoaderRun;

// Letters after the first are ignored, as in -Rxyz, whose value is the next word, admin. -M has
// its number attached, and a slash or a small letter does as well. Without -R the repository is
// TDX, unless the environment variable TDX names another.
TEST_F(Options, AreKnownByTheirFirstLetter) {
  const auto inputs = parse("a.cob /type cobol -Rxyz admin 'my file' -u ann -S -k -M6 -O out");
  ASSERT_TRUE(inputs);
  EXPECT_THAT(inputs->names, ElementsAre("a.cob", "my file"));
  EXPECT_EQ(loader_options.program_name, "Load");
  EXPECT_EQ(loader_options.file_type, "cobol");
  EXPECT_EQ(loader_options.repository_name, "admin");
  EXPECT_EQ(loader_options.owner, "ann");
  EXPECT_TRUE(loader_options.syntax_only && loader_options.k_flag);
  EXPECT_EQ(message_threshold, severity{6});
  EXPECT_EQ(log.text(), "");

  ASSERT_TRUE(parse("-S a -M -O out"));
  EXPECT_EQ(message_threshold, severity::none);
  EXPECT_EQ(loader_options.repository_name, "TDX");
  EXPECT_THAT(log.numbers(), ElementsAre(59));

  const testing::scoped_variable repository("TDX", "other");
  ASSERT_TRUE(parse("-S a"));
  EXPECT_EQ(loader_options.repository_name, "other");
}

// Each line must be refused with exactly one message. -L is refused as repeated because parse()
// has given it already, and an option given with an empty value counts as given. A list file and a
// named file exclude each other in either order. -HELP prints the usage and does not go on to
// complain about -x.
TEST_F(Options, ThatAreWrongAreExplained) {
  const std::pair<const char*, const char*> cases[] = {
      {"-xyz a", "50: There is no option -XYZ."},
      {"- a", "50: "},
      {"-t a -type b c", "52: The option -TYPE "},
      {"-T '' -T b c", "52: "},
      {"-F a -F b", "52: "},
      {"-L other.log", "52: "},
      {"-R a -R b", "52: "},
      {"-U '' -U b", "52: "},
      {"-K -K", "52: "},
      {"-debug", "53: The option -debug "},
      {"-V", "53: "},
      {"-Q", "53: "},
      {"a -R", "54: The file name is missing after the option -R."},
      {"a -U", "54: The owner name "},
      {"a -F list", "55: "},
      {"-F list a", "55: "},
      {"-T text", "56: "},
      {"a -T", "57: "},
      {"a", "57: "},
      {"-HELP -x", "61: Usage: load -T"},
      {"-M7x", "63: The option -M7X "},
  };
  for (const auto& [command_line, expected] : cases) {
    EXPECT_FALSE(parse(command_line)) << command_line;
    const std::string text = log.text();
    EXPECT_THAT(text, ::testing::StartsWith("INFO " + std::string(expected))) << command_line;
    EXPECT_EQ(testing::captured_log::numbers_in(text).size(), 1U) << command_line;
  }
}

TEST_F(Options, InstallAReporterThatTellsEachSyntaxErrorOnce) {
  ASSERT_TRUE(parse("-S a"));
  std::string text = "MOVE";
  const KR_SYMBOL token{.text = text.data(), .line = 12, .column = 8};
  KR_INPUT input{.file_name = "a.cob"};
  loader_options.last_token = &token;
  loader_options.current_input = &input;
  // With 40 errors counted before, the next one is reported as #41.
  kr_error_count = 40;
  kr_error(&token, "syntax error");
  // The last token is still the one just reported, so this second report adds nothing to the log.
  report_syntax_error("again");
  EXPECT_EQ(log.text(), "ERROR #41: found unexpected 'MOVE' at row 12 column 8 on a.cob \n");
  // The options point to the local token and input, which end with this test.
  loader_options = {};
}

// The bare name finds load.exe, so the extension is added in the search. A name with a drive is
// not searched for; its own prefix comes back.
TEST_F(Options, FindABareProgramAlongThePath) {
  testing::write_file("tools/load.exe", "");
  const testing::scoped_variable path("PATH", (directory.path() / "tools").string());
  EXPECT_EQ(find_exe_directory("load"), "D:\\tools\\");
  EXPECT_EQ(find_exe_directory("other"), std::nullopt);
  EXPECT_EQ(find_exe_directory("E:load"), "E:");
}

// Matches come sorted, x before y although y was written first, and without those from
// subdirectories. The prefix stays as it was typed, with D: or a forward slash. a.cob does not
// exist here: a name without wildcards is passed on unchecked.
TEST_F(InputDriver, ExpandsWildcardsUnderTheirPrefix) {
  for (const char* name : {"src/y.cob", "src/x.cob", "src/x.txt", "src/sub/z.cob", "top.cob"}) {
    testing::write_file(name, "");
  }
  EXPECT_EQ(run("-S a.cob src\\*.cob D:t?p.* src/sub\\*.cob"), driver_result::done);
  EXPECT_THAT(seen,
              ElementsAre("a.cob", "src\\x.cob", "src\\y.cob", "D:top.cob", "src/sub\\z.cob"));
  EXPECT_EQ(log.text(), "");
}

// The expansion returns the first match itself, and next_file_match the following ones. After the
// last match the list is null, and asking again is allowed.
TEST_F(InputDriver, HandsOutTheMatchesOfOneExpansionInTurn) {
  for (const char* name : {"b.cob", "a.cob"}) testing::write_file(name, "");
  file_match_list matches;
  EXPECT_EQ(expand_wildcard("*.cob", matches), "a.cob");
  EXPECT_EQ(next_file_match(matches), "b.cob");
  EXPECT_EQ(next_file_match(matches), std::nullopt);
  EXPECT_EQ(matches, nullptr);
  EXPECT_EQ(expand_wildcard("*.none", matches), std::nullopt);
  EXPECT_EQ(next_file_match(matches), std::nullopt);

  // A list that holds the matches of two expansions is broken.
  file_match_list other;
  ASSERT_TRUE(expand_wildcard("a.*", matches) && expand_wildcard("b.*", other));
  // release() hands the second list over to the first, so it has one owner and is freed once.
  matches->next = other.release();
  // The call ends its process with code 1, so it runs in a child process; its message 153 is then
  // read from the log.
  EXPECT_EXIT(next_file_match(matches), ::testing::ExitedWithCode(1), "");
  EXPECT_THAT(log.numbers(), ElementsAre(153));
}

// Blank lines, leading blanks, remarks and carriage returns are dropped, and a name of 300 letters
// is not cut. *.cob is expanded to b.cob, the one such file there is. A pattern with a directory
// in a list is passed on as it stands.
TEST_F(InputDriver, TakesTheFirstWordOfEachListLine) {
  const std::string long_name(300, 'n');
  testing::write_file("b.cob", "");
  testing::write_file("list", "  a.cob  remark\r\n\n*.cob\nsrc\\*.cob\n" + long_name + "\n \n\n");
  EXPECT_EQ(run("-S -F list"), driver_result::done);
  EXPECT_THAT(seen, ElementsAre("a.cob", "b.cob", "src\\*.cob", long_name));
}

TEST_F(InputDriver, AcceptsAnyNumberOfArguments) {
  std::string command_line = "-S";
  for (int i = 0; i < 300; ++i) command_line += " f" + std::to_string(i);
  run(command_line);
  ASSERT_EQ(seen.size(), 300U);
  EXPECT_EQ(seen.back(), "f299");
}

// A fatal message ends the run at once, so neither 2.STOP nor b is seen. A pattern without a match
// also stops it, whether from the command line or a list. In the last run the parser draws 56 for
// want of an input, and the driver then 58, as it was given no inputs.
TEST_F(InputDriver, StopsAtAFatalMessageOrAMissingInput) {
  testing::write_file("1.STOP", "");
  testing::write_file("2.STOP", "");
  testing::write_file("list", "a\n*.none\nb\n");
  EXPECT_EQ(run("-S a *.STOP b"), driver_result::failed);
  EXPECT_THAT(seen, ElementsAre("a", "1.STOP"));

  for (const char* command_line : {"-S a *.none b", "-S -F list"}) {
    EXPECT_EQ(run(command_line), driver_result::input_missing);
    EXPECT_THAT(seen, ElementsAre("a"));
    EXPECT_THAT(log.text(), HasSubstr("WARNING 633: Cannot open *.none."));
  }
  EXPECT_EQ(run("-S -F none"), driver_result::input_missing);
  EXPECT_EQ(run("-S"), driver_result::failed);
  EXPECT_THAT(seen, IsEmpty());
  EXPECT_THAT(log.numbers(), ElementsAre(633, 56, 58));
}

// Each line of the input is one token: "w" a word, and anything else a semicolon.
int next_token() {
  // Static because the parser and loader_options keep its address after the return.
  static KR_SYMBOL token;
  KR_INPUT* input = loader_options.current_input;
  const int character = kr_getc(input);
  // Takes the line end, so that the next call starts on a new line.
  kr_getc(input);
  token = {.line = ++input->line, .column = 1};
  kr_set_token(loader_options.current_parser, &token);
  loader_options.last_token = &token;
  if (character == end_of_input) return 0;
  return character == 'w' ? testing::statements::word : testing::statements::semicolon;
}

TEST_F(InputDriver, ParsesTheFilesThatTheCallBackAccepts) {
  // Static so that the rule call-back, which captures nothing, can count in it.
  static int statements = 0;
  const auto parse_all = [&](const std::string& command_line) {
    const std::optional<input_spec> inputs = parse(command_line);
    kr_pdf_dir.clear();
    statements = 0;
    return process_input_files(
        input_mode::parse, inputs, [](std::string_view name) { return name != "unwanted"; },
        next_token,
        [](KR_PARSER* /*parser*/, int rule) {
          return statements += rule == testing::statements::word_statement ? 1 : 0;
        });
  };
  // The definition is looked up by the program's name, here Load.
  testing::write_file("p_Load.pdf", testing::parser_definition(testing::statement_grammar()));
  testing::write_file("wanted", "w\n;\nw\n;\n");
  testing::write_file("unwanted", "w\n;\n");
  // In this mode a missing file draws a warning and the run goes on. The two words in wanted make
  // 2 statements; had the refused file been parsed, there would be 3.
  EXPECT_EQ(parse_all("-S none wanted unwanted"), driver_result::done);
  EXPECT_EQ(statements, 2);
  EXPECT_THAT(log.text(),
              ::testing::AllOf(::testing::StartsWith("WARNING 633: "),
                               ::testing::EndsWith("INFO 47: 4 lines read from wanted.\n"
                                                   "INFO 47: 0 lines read from unwanted.\n")));

  // Without the definition the run fails with one message, although two files were given, and must
  // not leave a current input behind.
  std::filesystem::remove("p_Load.pdf");
  EXPECT_EQ(parse_all("-S wanted unwanted"), driver_result::failed);
  EXPECT_THAT(log.numbers(), ElementsAre(630));
  EXPECT_EQ(loader_options.current_input, nullptr);
}

}  // namespace
}  // namespace qrx
