/*
 * Runs the table-driven parser on small texts in a toy statement language. The fixture writes
 * definition files, parse() queues the words, lex() turns them into tokens one by one, and act()
 * notes the rules as they are reduced, while hooks let a test step in at each token or rule.
 * Lexer, action and error handler all reach the test through one static pointer. The later tests
 * alter the definition file itself, to see what the loader accepts and how the driver behaves on
 * odd tables.
 */
#include <gmock/gmock.h>

#include <functional>
#include <list>
#include <random>
#include <string>
#include <vector>

#include "support/kr_error.h"
#include "support/kr_parser.h"
#include "support/kr_text.h"
#include "testing/parser_definition.h"
#include "testing/scratch_directory.h"

namespace qrx {
namespace {

using namespace testing::statements;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::parser_definition;
using testing::statement_grammar;
using testing::write_file;

// Lexers and actions take no context, so the running test is theirs.
class Parser : public ::testing::Test {
 protected:
  static inline Parser* self = nullptr;

  Parser() {
    self = this;
    write_file("p_outer.pdf", parser_definition(statement_grammar()));
    write_file("p_inner.pdf", parser_definition(statement_grammar()));
    // The message arrives as a view, so it is copied into a string that outlives the call.
    kr_set_error_handler([](std::string_view message) { self->errors.emplace_back(message); });
  }

  ~Parser() override {
    while (current != nullptr) current = kr_pop_parser(current);
    while (tokens != nullptr) kr_free_symbol(tokens);
    // These settings are global, so a fatal severity or a directory left behind would carry over
    // into the next test.
    kr_clear_error_handler();
    kr_max_severity = severity::none;
    kr_pdf_dir.clear();
    // Comes last, once parsers and tokens have been given back, and so catches whatever a test
    // leaked.
    EXPECT_EQ(kr_objects_in_use(), objects_before);
  }

  // Serves whichever parser is current, so a pushed child reads on from the same queue of words.
  // The hook runs before the queue is looked at, and therefore once more at the end of input,
  // which is reported as -1.
  static int lex() {
    if (self->on_token) self->on_token();
    if (self->words.empty()) return -1;
    const std::string text = self->words.front();
    self->words.pop_front();
    KR_SYMBOL* token = kr_new_symbol();
    // The list keeps hold of each token so that the destructor can free it, whatever the parser
    // did with it.
    kr_push_syntax(token, &self->tokens);
    kr_set_symbol_text(*token, text);
    token->line = self->line += self->line_step;
    kr_set_token(self->current, token);
    return text == ";" ? semicolon : kr_keyword_value(self->current, text).value_or(word);
  }

  // Notes each statement. "embed" hands one statement to a parser of its own.
  static int act(KR_PARSER* parser, int rule) {
    // Not a reduction: the parser asks the action for its stamp, to compare it with the one in the
    // definition file.
    if (rule == stamp_request) parser->action_stamp = self->stamp;
    if (rule == error_statement) self->seen.emplace_back("error");
    if (rule == block_statement) self->seen.emplace_back("block");
    if (rule == word_statement) {
      self->seen.push_back(formatted("%s:%s", parser->name, symbol_text(kr_rule_value(parser, 1))));
    }
    if (self->on_rule) self->on_rule(rule);
    // From here on current is the child. It removes itself after a single word statement, which
    // makes the parent current again.
    if (rule == embed_statement) self->current = kr_push_parser(parser, "inner", lex, act);
    if (rule == word_statement && parser->parent != nullptr) self->current = kr_pop_parser(parser);
    return 0;
  }

  // Existing parsers are popped first, so the push has to take its tables from the file just
  // written. The result tells whether the loader accepted it.
  bool load(const std::string& file_content) {
    write_file("p_outer.pdf", file_content);
    while (current != nullptr) current = kr_pop_parser(current);
    current = kr_push_parser(nullptr, "outer", lex, act);
    return current != nullptr;
  }

  parse_result parse(std::string_view text) {
    const auto pieces = split_words(text);
    words = std::list<std::string>(pieces.begin(), pieces.end());
    // An existing parser is used again, so a test can see what carries over from one parse to the
    // next.
    if (current == nullptr) current = kr_push_parser(nullptr, "outer", lex, act);
    return kr_parse(current);
  }

  // Declared first and so initialised first, which makes it a count from before the fixture
  // allocates anything.
  const std::size_t objects_before = kr_objects_in_use();
  testing::scratch_directory scratch;
  KR_PARSER* current = nullptr;
  grammar_stamp stamp{};
  std::list<std::string> words;
  KR_SYMBOL* tokens = nullptr;
  int line = 0;
  int line_step = 1;
  std::function<void()> on_token;
  std::function<void(int)> on_rule;
  std::vector<std::string> seen;
  std::vector<std::string> errors;
};

TEST_F(Parser, ShiftsReducesAndAccepts) {
  EXPECT_EQ(parse("a ; BEGIN b ; begin end end c ;"), parse_result::accepted);
  EXPECT_THAT(seen, ElementsAre("outer:a", "outer:b", "block", "block", "outer:c"));
  EXPECT_THAT(errors, IsEmpty());
  EXPECT_EQ(parse(""), parse_result::accepted);

  KR_PARSER* none = nullptr;
  EXPECT_EQ(kr_parse(none), parse_result::no_parser);
}

TEST_F(Parser, GivesARuleTheValueOfItsFirstSymbol) {
  std::vector<std::string_view> statement_values;
  on_rule = [&](int rule) {
    // act() sets no values itself, so "a" and "begin", the first words of their statements, got
    // here through the parser alone.
    if (rule == longer_list) statement_values.push_back(symbol_text(kr_rule_value(current, 0)));
  };
  parse("a ; begin end");
  EXPECT_THAT(statement_values, ElementsAre("a", "begin"));
}

TEST_F(Parser, RecoversAndStaysQuietForThreeTokens) {
  // The error at b is reported, and the parser recovers at the next semicolon. The second
  // semicolon is an error too, but comes too soon after the first to be reported. By g enough
  // tokens have been shifted for a new message.
  EXPECT_EQ(parse("a b c ; ; d ; e ; f g ;"), parse_result::accepted);
  EXPECT_THAT(seen, ElementsAre("error", "error", "outer:d", "outer:e", "error"));
  EXPECT_THAT(errors, ElementsAre("...ERROR occurred near 'b', line 2\n",
                                  "...ERROR occurred near 'g', line 11\n"));
  // No semicolon follows the error, so there is nothing to recover on.
  EXPECT_EQ(parse("a b c"), parse_result::failed);
}

TEST_F(Parser, ReportsOnePlaceOnceInEachParse) {
  // Puts all tokens on the same line. The error at the second c comes four tokens after the
  // recovery began, so it is the repeated place that silences it, though it is still counted. A
  // new parse reports the place again.
  line_step = 0;
  parse("a a ; b ; c c ;");
  EXPECT_EQ(errors.size(), 1);
  EXPECT_EQ(current->error_count, 2);
  parse("a a ;");
  EXPECT_EQ(errors.size(), 2);
}

TEST_F(Parser, FollowsAPushedChildAndComesBack) {
  EXPECT_EQ(parse("a ; begin embed b ; c ; end"), parse_result::accepted);
  EXPECT_THAT(seen, ElementsAre("outer:a", "inner:b", "outer:c", "block"));
  EXPECT_EQ(current->child, nullptr);

  // A push that fails must not leave the parent with a half-made child.
  EXPECT_EQ(kr_push_parser(current, "missing", lex, act), nullptr);
  EXPECT_EQ(current->child, nullptr);

  KR_PARSER* child = kr_push_parser(current, "inner", lex, act);
  KR_SYMBOL last{};
  kr_set_token(child, &last);
  // The parent still holds a lookahead from the finished parse. Without this the last check would
  // prove nothing, since popping the child is what has to discard it.
  ASSERT_TRUE(kr_parser_has_lookahead(current));
  EXPECT_EQ(kr_pop_parser(child), current);
  EXPECT_EQ(current->token, &last);
  EXPECT_FALSE(kr_parser_has_lookahead(current));
}

TEST_F(Parser, StopsRightAfterAFatalMessage) {
  // The severity is raised while the first statement is being reduced, so b and its semicolon must
  // stay unread.
  on_rule = [](int rule) {
    if (rule == word_statement) kr_max_severity = severity::fatal;
  };
  EXPECT_EQ(parse("a ; b ;"), parse_result::failed);
  EXPECT_THAT(words, ElementsAre("b", ";"));
}

TEST_F(Parser, FailsWhenItsStackIsFull) {
  const auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text = "begin " + text + " end";
    return text;
  };
  // Two states for the outer list, two for each open block, one for the innermost "end".
  EXPECT_EQ(parse(nested(148)), parse_result::accepted);
  // By that count 148 blocks take 2 + 296 + 1 = 299 states, and 149 take 301.
  EXPECT_EQ(parse(nested(149)), parse_result::failed);
}

TEST_F(Parser, TellsLexersAndActionsWhatItWouldShift) {
  std::vector<std::string> answers;
  const auto ask = [&] {
    answers.emplace_back();
    // One answer has three letters, for a word, a semicolon and "end" in that order. Inside an
    // open block "yny" means that a word or "end" may follow but not a semicolon.
    for (const int type : {word, semicolon, end}) {
      answers.back() += kr_parser_accepts(current, type) ? 'y' : 'n';
    }
  };
  on_token = ask;
  parse("begin a ; end");
  EXPECT_THAT(answers, ElementsAre("ynn", "yny", "nyn", "yny", "ynn"));

  answers.clear();
  on_token = nullptr;
  // Asked from within an action, the answer already looks past the statement being reduced: after
  // "b ;" it is what may follow in the block.
  on_rule = [&](int rule) {
    if (rule == word_statement) ask();
  };
  parse("a ; begin b ; end");
  EXPECT_THAT(answers, ElementsAre("ynn", "yny"));
}

TEST_F(Parser, TracesItsSteps) {
  // Runs in a child process, so that the debug flag and trace file do not affect other tests. The
  // parser is popped by hand because _Exit skips the fixture's destructor.
  const auto traced_parse = [&] {
    kr_debug = true;
    kr_set_debug_file("TRACE");
    parse("a ;");
    kr_pop_parser(current);
    std::_Exit(0);
  };
  EXPECT_EXIT(traced_parse(), ::testing::ExitedWithCode(0), "");
  const std::string trace = testing::read_file("TRACE");
  EXPECT_THAT(trace, HasSubstr("kr_debug: ***** push parser outer\n"
                               "[outer] state 0\n"
                               "kr_debug: [outer] reduce by 1 \n"
                               "[outer] state 1\n"
                               "kr_debug: [outer] received token type 257, token (a)\n"
                               "kr_debug: shift to [outer] state 3\n"));
  EXPECT_THAT(trace, ::testing::EndsWith("kr_debug: [outer] accept\n"
                                         "kr_debug: ***** pop parser outer\n"));
}

using ParserDefinition = Parser;

TEST_F(ParserDefinition, SpreadsNamesAndTablesOverBlocks) {
  grammar_tables grammar = statement_grammar();
  // 513 entries of two bytes make 1026, just over one block of 1024.
  grammar.act.resize(513);
  // A hundred names of 11 characters do not fit one block either, and they are added in falling
  // order, so the lookup cannot rely on the order they were given in.
  for (std::int16_t i = 399; i >= 300; --i)
    grammar.keywords.push_back({formatted("Keyword_%d", i), i});
  grammar.keywords.push_back({"KeywordA", 500});
  write_file("lib/p_outer.pdf", parser_definition(grammar));
  // An empty file in the current directory would be refused, so a successful parse shows that
  // kr_pdf_dir was used.
  write_file("p_outer.pdf", "");
  kr_pdf_dir = "D:\\LIB\\";

  EXPECT_EQ(parse("a ; begin end"), parse_result::accepted);
  for (const token_name& keyword : grammar.keywords) {
    EXPECT_EQ(kr_keyword_value(current, upper_case(keyword.text)), keyword.value);
  }
  EXPECT_EQ(kr_keyword_value(current, "WORD"), std::nullopt);
  EXPECT_EQ(kr_token_value(current, "semicolon"), semicolon);
  EXPECT_EQ(kr_token_value(current, "begin"), std::nullopt);
}

TEST_F(ParserDefinition, SortsKeywordsByTheirSmallLetters) {
  grammar_tables grammar = statement_grammar();
  // In small letters the underscore sorts before b, so A_B precedes AB; compared in capitals it
  // would be the other way round. The two spellings of begin are equal in small letters, and there
  // the capitals go first.
  grammar.keywords = {{"while", 300}, {"DO", 301}, {"begin", 302},
                      {"A_B", 303},   {"AB", 304}, {"BEGIN", 305}};
  ASSERT_TRUE(load(parser_definition(grammar)));
  std::vector<std::string> order;
  for (const token_name& keyword : current->grammar.keywords) order.push_back(keyword.text);
  EXPECT_THAT(order, ElementsAre("A_B", "AB", "BEGIN", "begin", "DO", "while"));
}

TEST_F(ParserDefinition, MustBearTheStampOfItsAction) {
  const std::string file = parser_definition(statement_grammar(), {1, 2, 3, 4});
  // The action's stamp still has its initial value here, and that does not tie it to a particular
  // file.
  EXPECT_TRUE(load(file));
  stamp = {1, 2, 3, 4};
  EXPECT_TRUE(load(file));
  stamp = {4, 3, 2, 1};
  EXPECT_FALSE(load(file));
}

TEST_F(ParserDefinition, IsRefusedWhenItDoesNotAddUp) {
  const std::string sound = parser_definition(statement_grammar());
  const struct {
    const char* what;
    std::size_t offset;
    std::string bytes;
  } damages[] = {
      {"magic", 0, "\x34\xCD"},
      {"negative table size", 2, "\xFF"},
      {"table beyond the file", 16, "\x7F"},
      {"fewer names than there are", 19, "\x04"},
      {"fewer keywords than there are", 21, "\x02"},
      {"width beyond the action table", 25, "\x16"},
      {"names beyond their block", 1024, std::string(1024, '\xFF')},
      {"shift to a missing state", 3 * 1024 + 1, "\x0B"},
      {"default of a missing rule", 9 * 1024 + 1, "\x07"},
  };
  for (const auto& [what, offset, bytes] : damages) {
    // Each case damages a fresh copy and overwrites as many bytes as it inserts, so the length of
    // the file stays right and cannot be the reason for the refusal.
    EXPECT_FALSE(load(std::string(sound).replace(offset, bytes.size(), bytes))) << what;
  }
  EXPECT_FALSE(load(sound.substr(0, 1023)));
  EXPECT_FALSE(load(sound.substr(0, sound.size() - 1)));
}

TEST_F(ParserDefinition, CannotMakeTheDriverCrashOrHang) {
  std::mt19937 random(5);
  int loaded = 0;
  for (int round = 0; round < 400; ++round) {
    grammar_tables grammar = statement_grammar();
    for (parser_table* table : {&grammar.exceptions, &grammar.act, &grammar.pact, &grammar.pgo,
                                &grammar.r1, &grammar.r2, &grammar.chk, &grammar.def}) {
      if (random() % 4 != 0) continue;
      // One entry in four is arbitrary. The others fall between -2 and 7, values more likely to
      // get past the loader and reach the driver.
      const auto entry = random() % 4 == 0 ? random() : random() % 10 - 2;
      (*table)[random() % table->size()] = static_cast<std::int16_t>(entry);
    }
    if (!load(parser_definition(grammar))) continue;
    ++loaded;
    parse("a ; begin b b ; end ; c ;");
    kr_parser_accepts(current, word);
  }
  // A table is left alone three times in four, so about a tenth of the rounds, some 40, change
  // none of the eight. More than 100 loads therefore mean that altered tables were really run.
  EXPECT_GT(loaded, 100);
}

}  // namespace
}  // namespace qrx
