/*
 * Feeds the scan buffer, the parser actions and the order list by hand, without a real parser run.
 * The scan buffer is one global object that the scanner functions share, so the Scanner fixture
 * clears it before a test begins. Its two parsers differ in their lookahead: a take for idle
 * empties the buffer, while a take for ahead leaves the newest token behind for the next take.
 * OrderList builds on the same fixture and uses its captured log.
 */
#include <gmock/gmock.h>

#include "loader/order_list.h"
#include "loader/parser_actions.h"
#include "loader/scan_buffer.h"
#include "testing/captured_log.h"

namespace qrx {
namespace {

using ::testing::ElementsAre;

class Scanner : public ::testing::Test {
 protected:
  Scanner() {
    scan_buffer = {};
    ahead.lookahead = 300;
  }

  // The mark goes to the character put last, so it is set after the first character and before the
  // others. The text must not be empty, because front() needs a character.
  static void put_token(std::string_view text) {
    scan_buffer_put(text.front());
    control_scan_buffer(buffer_action::mark_token_start);
    for (const char c : text.substr(1)) scan_buffer_put(c);
  }

  testing::scratch_directory directory;
  testing::captured_log log;
  KR_PARSER idle;
  KR_PARSER ahead;  // has read one token ahead
};

// In the first token the blanks at both ends go and the inner blank and tab become one blank. The
// second take keeps them, and its limit of 5 leaves room for four characters, as the limit counts
// a terminator.
TEST_F(Scanner, CollapsesWhiteSpaceUnlessToldToKeepIt) {
  put_token(" a \tb\n");
  EXPECT_EQ(scan_buffer_take(&idle, 80), "a b");
  scan_buffer.keep_blanks = true;
  put_token("a \tbcd");
  EXPECT_EQ(scan_buffer_take(&idle, 5), "a \tb");
  EXPECT_EQ(scan_buffer_take(nullptr, 80), std::nullopt);
}

// The first take leaves "ADD" in the buffer. Restoring the saved marks discards "junk", going back
// to the token start discards "more", and the unput removes one D, which leaves "AD".
TEST_F(Scanner, KeepsTheTokenThatWasOnlyLookedAt) {
  put_token("MOVE A ");
  put_token("ADD");
  EXPECT_EQ(scan_buffer_take(&ahead, 80), "MOVE A");
  control_scan_buffer(buffer_action::save_marks);
  put_token("junk");
  control_scan_buffer(buffer_action::restore_marks);
  put_token("more");
  control_scan_buffer(buffer_action::back_to_token_start);
  scan_buffer_unput();
  EXPECT_EQ(scan_buffer_take(&idle, 80), "AD");
  EXPECT_FALSE(control_scan_buffer(buffer_action{1500}));
  EXPECT_THAT(log.numbers(), ElementsAre(150));
}

// The buffer takes 997 characters before it reports that it is full. The 998th, 'b', fills the
// last place and 'c' then overwrites it, so 'b' is lost and 'c' becomes the token left for the
// second take.
TEST_F(Scanner, OverflowsIntoItsLastCharacter) {
  for (int i = 1; i <= 997; ++i) ASSERT_FALSE(scan_buffer_put('a'));
  EXPECT_TRUE(scan_buffer_put('b'));
  EXPECT_TRUE(scan_buffer_put('c'));
  control_scan_buffer(buffer_action::mark_token_start);
  EXPECT_EQ(scan_buffer_take(&ahead, 2000), std::string(997, 'a'));
  EXPECT_EQ(scan_buffer_take(&idle, 2000), "c");
}

TEST_F(Scanner, CapturesTextAcrossTakes) {
  put_token("CALL ");
  put_token("A, ");
  // Positions count from 1: "CALL " fills places 1 to 5, so the looked-at token "A, " begins at 6.
  EXPECT_EQ(scan_capture_mark(&ahead, capture_action::open), 6U);
  put_token("B, ");
  EXPECT_EQ(scan_buffer_take(&ahead, 80), "CALL A,");
  // The take moved the remaining "B, " to the front of the buffer, and the beginning of the open
  // capture moved with it. The part already taken is kept, since the finished text still starts
  // with "A".
  EXPECT_EQ(scan_capture_mark(&ahead, capture_action::ask_begin), 1U);
  put_token("END");
  scan_capture_mark(&ahead, capture_action::close);
  EXPECT_EQ(scan_capture_mark(&ahead, capture_action::ask_begin), std::nullopt);
  // The capture stops before "END", which was only looked at, and loses its trailing comma and
  // blank, although the take above kept its comma.
  EXPECT_EQ(scan_capture_text(80), "A, B");

  // Opened for idle, the capture begins after "END"; closed for ahead, it ends before "END". An
  // end that lies before the beginning gives no text and message 151.
  scan_capture_mark(&idle, capture_action::open);
  scan_capture_mark(&ahead, capture_action::close);
  EXPECT_EQ(scan_capture_text(80), std::nullopt);
  EXPECT_THAT(log.numbers(), ElementsAre(151));
}

// A read uses up its whole line even when the result is cut. With a limit of 10 the second line
// gives nine characters, and the next read starts at "abcdef" and not at "X rest". The last
// argument cuts the result in the same way: 4 leaves "abc".
TEST_F(Scanner, ReadsTheRestOfALine) {
  testing::write_file("in", "  a  b \r\n123456789X rest\r\nabcdef\r\nlast");
  const owner<KR_INPUT, kr_close_input> input(kr_open_input(nullptr, "in"));
  EXPECT_EQ(scan_read_line(*input, 0, 10, 80), "a b");
  EXPECT_FALSE(scan_buffer.line_continued);
  EXPECT_EQ(scan_read_line(*input, 0, 10, 80), "123456789");
  EXPECT_TRUE(scan_buffer.line_continued);
  EXPECT_EQ(scan_read_line(*input, 0, 10, 4), "abc");
  EXPECT_EQ(std::pair(input->line, input->column), std::pair(3, 0));
  EXPECT_EQ(skip_to_line_end(*input, 0), end_of_input);
}

// Offsets come back counted from 1, so position 30 is reported as 31. For ahead the newest token
// does not count yet, so its newest is the one pushed at 20 and its previous the one at 10.
// Restoring for idle drops the token at 30, after which 21 is the newest offset.
TEST_F(Scanner, TracksWhereTheLastTokensBegan) {
  KR_INPUT input;
  for (const int position : {10, 20, 30}) {
    input.position = position;
    input.caller_position = -position;
    track_token_position(&idle, &input, token_tracking::push);
  }
  EXPECT_EQ(track_token_position(&idle, &input, token_tracking::newest_offset), 31);
  EXPECT_EQ(track_token_position(&idle, &input, token_tracking::previous_mark), -20);
  EXPECT_EQ(track_token_position(&ahead, &input, token_tracking::newest_mark), -20);
  EXPECT_EQ(track_token_position(&ahead, &input, token_tracking::previous_offset), 11);
  EXPECT_EQ(track_token_position(&idle, &input, token_tracking::restore_offset), 21);
  EXPECT_EQ(track_token_position(&idle, &input, token_tracking::newest_offset), 21);
  track_token_position(&idle, nullptr, token_tracking::push);
  track_token_position(&idle, &input, token_tracking{7});
  EXPECT_THAT(log.numbers(), ElementsAre(161, 162));
}

// A closing quote is removed only if it matches the opening one, so the double quote stays in the
// third case. Quotes inside the text stay too, and a lone quote gives an empty text.
TEST(ParserActions, UnquoteOnlyWhatBeginsWithAQuote) {
  const std::pair<const char*, const char*> cases[] = {{"'ABC'", "ABC"},    {"\"A\"B\"", "A\"B"},
                                                       {"'ABC\"", "ABC\""}, {"ABC'", "ABC'"},
                                                       {"'", ""},           {"", ""}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(unquote_text(text), expected);
}

TEST(ParserActions, SeeALoopAtTheTwentiethSighting) {
  KR_SYMBOL token{.type = 5};
  for (int i = 1; i < 20; ++i) ASSERT_FALSE(loop_guard(token));
  EXPECT_TRUE(loop_guard(token));
  // A different value makes it another token, for which the count starts again.
  token.value = 1;
  EXPECT_FALSE(loop_guard(token));
}

TEST(ParserActions, DropTheRestOfASyntaxList) {
  // Counted before the list is built, so that an equal count at the end shows that the symbols
  // were given back.
  const std::size_t in_use = kr_objects_in_use();
  KR_SYMBOL* head = nullptr;
  for (int i = 0; i < 3; ++i) kr_push_syntax(kr_new_symbol(), &head);
  EXPECT_FALSE(drop_syntax_nodes(head->next->next));
  EXPECT_TRUE(drop_syntax_nodes(head));
  EXPECT_EQ(head, nullptr);
  EXPECT_EQ(kr_objects_in_use(), in_use);
}

class OrderList : public Scanner {
 protected:
  void put(std::string_view keys) {
    for (const char key : keys) kr_order_put(list.get(), {&key, 1}, {});
  }

  // Also checks the links in the other direction.
  std::string keys() {
    std::string forward;
    std::string backward;
    for (auto* node = kr_order_first(list.get()); node; node = kr_order_next(node))
      forward += node->key;
    for (auto* node = kr_order_last(list.get()); node; node = kr_order_prior(node)) {
      // Inserting in front turns the backward walk round, so the two strings agree when the next
      // and prior links do.
      backward.insert(0, node->key);
    }
    EXPECT_EQ(forward, backward);
    EXPECT_TRUE(kr_order_print(list.get()));
    return forward;
  }

  owned_order_list list = kr_order_new();
};

TEST_F(OrderList, SortsItsKeysAndReplacesEqualOnes) {
  put("dbfac");
  kr_order_put(list.get(), "b", bytes_of("new"));
  EXPECT_EQ(keys(), "abcdf");
  EXPECT_EQ(chars_of(kr_order_find(list.get(), "b")->data), "new");
  EXPECT_EQ(kr_order_find(list.get(), "e"), nullptr);
}

// The cut at "c" removes "b", and the reversed range "h" to "f" is refused without changing what
// is remembered. The range "e" to "h" removes "f" and "h", its upper bound included, and remembers
// "e" although no such key exists. With no bounds the whole list goes, and its first key, "d", is
// remembered.
TEST_F(OrderList, RemembersWhereItWasCut) {
  put("bdfhj");
  EXPECT_FALSE(kr_order_is_last_cut(list.get(), ""));
  kr_order_cut(list.get(), "c");
  EXPECT_FALSE(kr_order_cut_range(list.get(), "h", "f"));
  EXPECT_TRUE(kr_order_is_last_cut(list.get(), "c"));
  kr_order_cut_range(list.get(), "e", "h");
  EXPECT_EQ(keys(), "dj");
  EXPECT_TRUE(kr_order_is_last_cut(list.get(), "e"));
  kr_order_cut_range(list.get(), std::nullopt, std::nullopt);
  EXPECT_EQ(keys(), "");
  EXPECT_TRUE(kr_order_is_last_cut(list.get(), "d"));
}

TEST_F(OrderList, RefusesMisuse) {
  EXPECT_EQ(kr_order_put(list.get(), "", {}), nullptr);
  EXPECT_EQ(kr_order_put(nullptr, "a", {}), nullptr);
  // Keys can be put only into a sorted list. The temporary list lives until the end of this
  // statement, so the pointer is valid during the call.
  EXPECT_EQ(kr_order_put(kr_order_new(ordering::unsorted).get(), "a", {}), nullptr);
  EXPECT_THAT(log.numbers(), ElementsAre(165, 165, 166));
}

}  // namespace
}  // namespace qrx
