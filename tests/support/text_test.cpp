// Formats, plain and double-byte texts, and wildcard matching.
#include <fnmatch.h>
#include <gmock/gmock.h>

#include <array>
#include <cstdio>
#include <random>
#include <string>

#include "support/kr_dbcs.h"
#include "support/kr_format.h"
#include "support/kr_match.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

using ::testing::ElementsAre;

// snprintf takes the argument as it stands, so T must be the type that the conversion letter calls
// for.
template <class T>
void expect_as_printf(const std::string& format, T argument) {
  std::array<char, 64> expected{};
  std::snprintf(expected.data(), expected.size(), format.c_str(), argument);
  EXPECT_EQ(formatted(format, argument), expected.data()) << format;
}

TEST(Format, AgreesWithPrintf) {
  for (const std::string flags : {"", "-", "0", "+", " ", "#", "-0", "+0", "#0"}) {
    for (const char* size : {"", "1", "8", ".0", ".3", "8.3", "2.5"}) {
      const std::string start = "<%%%" + flags + size;
      for (const char letter : {'d', 'i', 'u', 'o', 'x', 'X'}) {
        for (const int number : {0, 7, -42, 65535, INT32_MIN}) {
          expect_as_printf(start + letter + ">", number);
        }
      }
      expect_as_printf(start + "ld>", INT64_MIN);
      expect_as_printf(start + "s>", "text");
      expect_as_printf(start + "c>", 'c');
    }
  }
  // A width taken from an argument may be negative and then aligns to the left: -3 puts two blanks
  // behind the 2.
  EXPECT_EQ(formatted("%*d|%*d|%.*s", 3, 1, -3, 2, 2, "abc"), "  1|2  |ab");
}

TEST(Format, ComesToNoHarmFromAnyFormat) {
  // A conversion whose argument is missing or of the wrong kind gives a question mark, as %n and
  // %f do here. It still uses up its argument, so the last %d meets the 5.
  EXPECT_EQ(formatted("%s %d %n %f %d %s", 1, "two", 3, 4, 5), "? ? ? ? 5 ?");
  EXPECT_EQ(formatted("100%"), "100%");
  EXPECT_EQ(formatted("%-5l", 1), "?");
  EXPECT_LT(formatted("%99999999999999999999d%.2000000000d", 1, 2).size(), 10'000);
  EXPECT_EQ(formatted("%s", std::string(70'000, 'x')).size(), 70'000);
}

TEST(Format, PadsWithZerosInFront) {
  EXPECT_EQ(kr_zero_pad(42, 5), "00042");
  EXPECT_EQ(kr_zero_pad(42, 1), "42");
  EXPECT_EQ(kr_zero_pad(-4, 4), "00-4");
}

TEST(Text, IsTrimmedAndSplit) {
  EXPECT_EQ(trim(" \ta b\r\n"), "a b");
  EXPECT_EQ(trim("   "), "");
  EXPECT_EQ(trim_end("  "), "");
  EXPECT_THAT(split_words(";a;;b c;", ";"), ElementsAre("a", "b c"));
  EXPECT_EQ(text_after("a=", '='), "");
  EXPECT_EQ(text_after("a", '='), std::nullopt);
}

TEST(Text, GivesNumbersWithoutOverflow) {
  // Reading stops at the first character that is no digit, and a sign must touch its digits.
  // Values out of range stop at the nearest 32-bit limit, whereas whole_number below gives no
  // value at all.
  const std::pair<const char*, std::int32_t> cases[] = {{"", 0},
                                                        {" +12x", 12},
                                                        {"- 1", 0},
                                                        {"-2147483648", INT32_MIN},
                                                        {"2147483648", INT32_MAX},
                                                        {"-99999999999999999999999", INT32_MIN}};
  for (const auto& [text, number] : cases) EXPECT_EQ(leading_number(text), number) << text;
  EXPECT_EQ(whole_number("-5000000000"), -5'000'000'000);
  for (const char* text : {"", "1 ", "1x", "99999999999999999999"}) {
    EXPECT_EQ(whole_number(text), std::nullopt) << text;
  }
}

// \203 and \340 each begin a double-byte character.
TEST(DoubleByteText, KeepsItsCharactersWhole) {
  // The a after \203 is the second half of a character and keeps its case; a \203 with nothing
  // behind it stays as it is.
  EXPECT_EQ(kr_strupr("a\203ab\203"), "A\203aB\203");
  EXPECT_EQ(kr_strlwr("\203\203A\340A"), "\203\203a\340A");
  EXPECT_EQ(kr_strstr("\203aab", "a"), 2);
  EXPECT_EQ(kr_strstr("\203ab", "ab"), std::nullopt);

  std::string starts;
  for (int offset = -1; offset <= 5; ++offset) {
    // Offset 1 is the second half of the first character. Offset 3, a first byte with nothing
    // after it, still begins one; offset 4 is the end and begins none.
    starts += kr_isdbcsboundary("\203\203a\203", offset) ? 'y' : 'n';
  }
  EXPECT_EQ(starts, "nynyynn");
}

TEST(DoubleByteText, ComparesBytewiseAndToleratesMissingTexts) {
  EXPECT_EQ(kr_strcmp("z", "\xE9"), -1);
  EXPECT_EQ(kr_strcmp("", std::nullopt), missing_text);
  // Letters compare as upper case: A is 65 and lies below the underscore at 95, where a small a,
  // 97, would lie above it.
  EXPECT_EQ(kr_stricmp("a", "_"), -1);
  EXPECT_EQ(kr_strcmpi("\203a", "\203A"), 1);
  EXPECT_EQ(kr_strnicmp("abX", "ABy", 2), 0);
  EXPECT_EQ(kr_strncmp("ab", "abc", 3), -1);
}

TEST(Match, FollowsItsRules) {
  using enum match_result;
  // A miss also tells on which side it lies: aa sorts before ab and gives no_match, b sorts after
  // it and gives past_pattern. In the text that begins with \203 and a backslash, the backslash is
  // half of a character and escapes nothing, so the star after it is still a wildcard.
  const struct {
    optional_text text;
    optional_text pattern;
    match_result result;
  } cases[] = {
      {"", "", match},
      {"a", "", no_match},
      {"aa", "ab*", no_match},
      {"b", "ab*", past_pattern},
      {"abc", "ab", past_pattern},
      {"zz", "?a", no_match},
      {"a*", "a\\*", match},
      {"ab", "a\\*", past_pattern},
      {"a\\", "a\\", match},
      {"\203\\x", "\203\\*", match},
      {"\203a", "*a", past_pattern},
      {"\203aa", "*a", match},
      {std::nullopt, "*", no_match},
      {"a", std::nullopt, past_pattern},
  };
  for (const auto& [text, pattern, result] : cases) {
    EXPECT_EQ(kr_match(text, pattern, letter_case::exact), result)
        << text.value_or("") << " against " << pattern.value_or("");
  }
  EXPECT_EQ(kr_match("abcd", "ABC*", letter_case::ignored), match);
  EXPECT_EQ(kr_match("abcd", "ABC*", letter_case::exact), past_pattern);
}

TEST(Match, AgreesWithTheShellOnPlainTexts) {
  std::mt19937 random(4);
  const auto random_text = [&](std::string_view alphabet) {
    std::string text(random() % 8, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    return text;
  };
  for (int round = 0; round < 50'000; ++round) {
    const std::string text = random_text("ab");
    // fnmatch tells a match from a miss and no more, so the two kinds of miss count alike here.
    const std::string pattern = random_text("aab**?");
    ASSERT_EQ(kr_match(text, pattern, letter_case::exact) == match_result::match,
              ::fnmatch(pattern.c_str(), text.c_str(), 0) == 0)
        << text << " against " << pattern;
  }
}

TEST(Match, ComesToAnEndOnManyStars) {
  std::string pattern;
  // The text has no b, so no way of sharing its 1000 letters among the stars can succeed, and
  // trying each of them would not end in practice.
  for (int i = 0; i < 100; ++i) pattern += "*a";
  EXPECT_NE(kr_match(std::string(1000, 'a'), pattern + "b", letter_case::exact),
            match_result::match);
}

}  // namespace
}  // namespace qrx
