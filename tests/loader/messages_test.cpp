/*
 * Tests how message texts are read from a file, formatted, filtered by severity and sent to a log,
 * a buffer or another file. Most tests write test.msg through load() and compare what printed()
 * finds in the log. The threshold and the highest severity are globals that messages read or
 * raise, so tests set them or check them after a message.
 */
#include "loader/messages.h"

#include <gmock/gmock.h>

#include <map>

#include "testing/captured_log.h"

namespace qrx {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr message twelve{12};

class Messages : public ::testing::Test {
 protected:
  static bool load(std::string_view file) {
    testing::write_file("test.msg", file);
    return kr_msg_load("test.msg");
  }

  // The log is read right after the message, and the text covers what was written since the last
  // read. That includes lines from a load before it, which the tests of failed loads rely on.
  std::string printed(message number, severity level, format_arguments arguments = {}) {
    kr_msg_log(number, level, arguments);
    return log.text();
  }

  testing::scratch_directory directory;
  testing::captured_log log;
};

// The number in brackets outranks the error level passed here: 3 and 4 print as INFO, 5 as
// WARNING, 10 as ERROR. Further lines are indented by the width of "INFO 12: ", 9 columns. A
// single backslash at the end joins two lines, and a doubled one stands for itself. A leading dot
// keeps the blanks after it. With the arguments "A" and 7, "%d %s %s %n" prints four question
// marks: two of the wrong kind, one used up and one unknown.
TEST_F(Messages, FollowTheFileFormat) {
  const std::pair<const char*, const char*> cases[] = {
      {"12 [5] %s has %d\n", "WARNING 12: A has 7\n"},
      {"0 remark\n0 another\nstray\n\n  012 any [ 10 ]text\r\n\n13 [3] next\n",
       "ERROR 012: text\n"},
      {"12 [4] one\n     two\n", "INFO 12: one\n         two\n"},
      {"12 [3] one  \\  \n   two\n", "INFO 12: one two\n"},
      {"12 [3] one\\\\\n two\n", "INFO 12: one\\\n         two\n"},
      {"12 [3] one\n .\n .  two\n", "INFO 12: one\n         \n           two\n"},
      {"12 [3] .  one\ntwo\n", "INFO 12:   one\n           two\n"},
      {"12 [3] %d %s %s %n\n", "INFO 12: ? ? ? ?\n"},
      {"12 no bracket\n", ""},
      {"12 [5 open\n", ""},
  };
  for (const auto& [file, expected] : cases) {
    ASSERT_TRUE(load(file)) << file;
    EXPECT_EQ(printed(twelve, severity::error, {"A", 7}), expected) << file;
  }
}

// The heading "ERROR 12: " takes 10 columns and leaves 69 for text: 60 + 1 + 8 just fits, and one
// more b moves the last word down. A word of 100 letters starts under the heading and is cut into
// 69 and 31. The blanks before c are dropped at the break, but those after a dot are kept.
TEST_F(Messages, AreWrappedUnderAHangingIndent) {
  load("12 [7] %s\n13 [7] %s \\\n.  kept\n");
  const std::string margin(10, ' ');
  const std::string fits = std::string(60, 'a') + ' ' + std::string(8, 'b');
  EXPECT_EQ(printed(twelve, severity::error, {fits}), "ERROR 12: " + fits + "\n");
  EXPECT_EQ(printed(twelve, severity::error, {fits + "   c"}),
            "ERROR 12: " + fits + "\n" + margin + "c\n");
  EXPECT_EQ(printed(twelve, severity::error, {fits + "b"}),
            "ERROR 12: " + std::string(60, 'a') + "\n" + margin + "bbbbbbbbb\n");
  EXPECT_EQ(
      printed(twelve, severity::error, {std::string(100, 'x')}),
      "ERROR 12:\n" + margin + std::string(69, 'x') + "\n" + margin + std::string(31, 'x') + "\n");
  EXPECT_EQ(printed(message{13}, severity::error, {std::string(65, 'a')}),
            "ERROR 13: " + std::string(65, 'a') + "\n" + margin + "  kept\n");
}

// Message 12 at 5 is under the threshold of 6, so it prints nothing but still raises the highest
// severity to warning. For message 13, message 95 appears instead and gives its number. A text
// marked [0] takes the caller's level and prints without a heading.
TEST_F(Messages, BelowTheThresholdStillCount) {
  load("12 [5] five\n13 [2] two\n14 [0] plain\n95 [7] withheld %d\n");
  message_threshold = severity{6};
  EXPECT_EQ(printed(twelve, severity::information), "");
  EXPECT_EQ(kr_max_severity, severity::warning);
  EXPECT_EQ(printed(message{13}, severity::none), "ERROR 95: withheld 13\n");
  EXPECT_EQ(kr_max_severity, severity::error);

  message_threshold = severity::none;
  EXPECT_EQ(printed(message{14}, severity::fatal), "plain\n");
  EXPECT_EQ(kr_max_severity, severity::fatal);
}

// Message 95, which reports a withheld message, is itself withheld here. Reporting that in turn
// would never end.
TEST_F(Messages, DoNotAnnounceEachOtherForEver) {
  load("12 [2] two\n95 [2] withheld too\n");
  EXPECT_EQ(printed(twelve, severity::none), "");
  EXPECT_EQ(kr_max_severity, severity::error);
}

// A load that fails leaves no texts, not even the valid one for 12 read before the bad line, so
// just severity and number are printed. The last step shows that texts are fetched from the file
// when needed: once it is removed, message 13 has none.
TEST_F(Messages, FallBackToTheirNumbers) {
  EXPECT_FALSE(load("12 [5] a\n\n1001 [5] b\n"));
  EXPECT_EQ(printed(twelve, severity::error),
            "test.msg(3): message number 1001 is too big\nERROR 12\n");
  EXPECT_FALSE(load("12 [5] a\n12 [5] b\n"));
  EXPECT_EQ(printed(twelve, severity::warning),
            "test.msg(2): message 12 is redefined\nWARNING: 12\n");
  EXPECT_FALSE(kr_msg_load("none.msg"));
  EXPECT_EQ(printed(twelve, severity::none), "Error: cannot open file \"none.msg\".\n");

  load("13 [5] a\n");
  EXPECT_EQ(printed(twelve, severity::information),
            "Error: message no 12 not found in message file test.msg\nINFO: 12\n");
  std::filesystem::remove("test.msg");
  EXPECT_EQ(printed(message{13}, severity::error),
            "SYSTEM error:  cannot open message file \"test.msg\".\nERROR 13\n");
}

TEST_F(Messages, GoWhereTheCallerSays) {
  load("12 [3] hello\n");
  std::string buffer = "old";
  // The limit of 12 counts the end mark, so 11 characters remain: the heading's 9 and "he". The
  // old content is replaced, not extended.
  kr_msg_out({.target = {&buffer, 12, false}}, twelve, severity::none);
  EXPECT_EQ(buffer, "INFO 12: he");
  kr_msg_out({.log_file = "other.log"}, twelve, severity::none);
  kr_msg_out({.log_file = "other.log", .ends_line = false}, "own %d\n", severity::none, {1});
  EXPECT_EQ(testing::read_file("other.log"), "INFO 12: hello\nown 1");
  EXPECT_EQ(log.text(), "");

  // A log file that cannot be opened must not lose the message: it goes to the usual log, and the
  // buffer is filled as well.
  kr_msg_out({.log_file = "no\\such.log", .target = {&buffer, 200}}, twelve, severity::none);
  EXPECT_EQ(buffer, "INFO 12: hello\n");
  EXPECT_EQ(log.text(), buffer);
}

TEST_F(Messages, AreUnloadedOnlyByTheirName) {
  kr_msg_unload("");
  kr_msg_unload("other.msg");
  EXPECT_THAT(log.numbers(), ::testing::ElementsAre(163, 164));
  kr_msg_unload("loader.msg");
  EXPECT_EQ(printed(message::lines_read, severity::information), "INFO: 47\n");
}

// The header's lines read "name = number,  // severity: arguments".
TEST_F(Messages, AllHaveATextOfTheSeverityTheyAreIssuedWith) {
  const std::map<std::string_view, severity> severities = {{"none", severity::none},
                                                           {"information", severity::information},
                                                           {"warning", severity::warning},
                                                           {"error", severity::error},
                                                           {"fatal", severity::fatal}};
  const std::string header = testing::read_file(MESSAGE_NUMBERS_HEADER);
  // Without this check, a header in another layout would match no line below, and the test would
  // pass without testing a message.
  ASSERT_THAT(header, HasSubstr("  lines_read = 47,"));
  message_threshold = severity::none;
  for (const std::string_view line : split_words(header, "\n")) {
    const auto words = split_words(line, " ,/:");
    if (words.size() < 4 || words[1] != "=") continue;
    // Severity is kept as a maximum, so without the reset an earlier error would hide a milder
    // message.
    kr_max_severity = severity::none;
    const std::string text =
        printed(static_cast<message>(leading_number(words[2])), severity::none);
    const auto named = severities.find(words[3]);
    // A line whose fourth word is no severity name stands for a message issued as an error.
    EXPECT_EQ(kr_max_severity, named != severities.end() ? named->second : severity::error) << line;
    // A number without a text draws a line starting with "Error"; the heading "ERROR" in capitals
    // does not match it.
    EXPECT_THAT(text, ::testing::Not(::testing::AnyOf("", StartsWith("Error")))) << line;
  }
}

}  // namespace
}  // namespace qrx
