// What a scanner stands on: the input reader, symbols and error reports.
#include <gmock/gmock.h>

#include <cstdlib>
#include <string>

#include "support/kr_error.h"
#include "support/kr_memory.h"
#include "support/kr_reader.h"
#include "support/kr_symbol.h"
#include "testing/scratch_directory.h"

namespace qrx {
namespace {

using ::testing::ExitedWithCode;
using testing::read_file;
using testing::scratch_directory;
using testing::write_file;

using owned_input = owner<KR_INPUT, kr_close_input>;

// The file is written in lower case and opened in upper case, so the tests that use this also rely
// on the reader finding a name whatever its case. The name is relative, which is why each caller
// holds a scratch_directory first.
owned_input input_of(std::string_view content) {
  write_file("source", content);
  return owned_input(kr_open_input(nullptr, "SOURCE"));
}

// Keeps the column as a scanner does.
std::string rest_of(KR_INPUT& input) {
  std::string text;
  for (int c = kr_getc(&input); c >= 0; c = kr_getc(&input)) {
    text += static_cast<char>(c);
    // The reader works out the width of a tab from this column but leaves it to its caller to
    // advance it.
    ++input.column;
  }
  return text;
}

TEST(Reader, DeliversEveryByteButTheTabUnchanged) {
  const scratch_directory scratch;
  std::string content;
  for (int i = 0; i < 3000; ++i) content += i % 256 == '\t' ? ' ' : static_cast<char>(i);
  const owned_input input = input_of(content);
  EXPECT_EQ(rest_of(*input), content);
  EXPECT_EQ(kr_getc(input.get()), end_of_input);
  EXPECT_EQ(input->last_character, end_of_input);
  EXPECT_EQ(kr_input_position(input.get()), 3000);
  EXPECT_FALSE(kr_input_failed(input.get()));
}

TEST(Reader, ExpandsATabToTheNextStopAndCountsItOnce) {
  const scratch_directory scratch;
  // Columns count from 0 and the stops lie at 7, 11, 19 and 27: a tab at column 7 gives 4 blanks
  // to reach 11, and one at 11 gives 8 to reach 19.
  const std::pair<std::size_t, std::size_t> cases[] = {{0, 7},  {6, 1},  {7, 4},  {10, 1},
                                                       {11, 8}, {12, 7}, {18, 1}, {19, 8}};
  for (const auto& [column, blanks] : cases) {
    const std::string before(column, 'a');
    const owned_input input = input_of(before + "\tb");
    EXPECT_EQ(rest_of(*input), before + std::string(blanks, ' ') + "b");
    EXPECT_EQ(input->position, column + 2);
  }
}

TEST(Reader, TakesBackUpTo88Characters) {
  const scratch_directory scratch;
  const owned_input input = input_of("z");
  // 87 characters and the x make 88, so the w is refused. What was put back last is read first:
  // the x, then the y's, then the file's own z.
  for (int i = 0; i < 87; ++i) ASSERT_EQ(kr_ungetc('y', input.get()), 'y');
  EXPECT_EQ(kr_ungetc('x', input.get()), 'x');
  EXPECT_EQ(kr_ungetc('w', input.get()), input_refused);
  EXPECT_EQ(rest_of(*input), "x" + std::string(87, 'y') + "z");
  EXPECT_EQ(input->position, 1);
}

TEST(Reader, GoesBackToAMark) {
  const scratch_directory scratch;
  const owned_input input = input_of("abcd");
  kr_getc(input.get());
  kr_getc(input.get());
  // The mark is a plain copy of the structure, taken when b was the last character read. Going
  // back makes that character the next one again, so bcd follows and not cd, and the x put back in
  // the meantime is dropped.
  const KR_INPUT mark = *input;
  rest_of(*input);
  kr_ungetc('x', input.get());
  EXPECT_TRUE(kr_reset_input(input.get(), &mark));
  EXPECT_EQ(rest_of(*input), "bcd");
  EXPECT_EQ(input->position, 4);
}

TEST(Reader, ReturnsToTheInputBelow) {
  const scratch_directory scratch;
  const owned_input outer = input_of("ab");
  write_file("included", "c");
  kr_getc(outer.get());
  EXPECT_EQ(kr_open_input(outer.get(), "missing"), nullptr);
  EXPECT_EQ(kr_open_input(outer.get(), "."), nullptr);
  KR_INPUT* inner = kr_open_input(outer.get(), "included");
  EXPECT_EQ(rest_of(*inner), "c");
  EXPECT_EQ(kr_close_input(inner), outer.get());
  EXPECT_EQ(rest_of(*outer), "b");

  KR_INPUT foreign;
  EXPECT_EQ(kr_getc(&foreign), input_refused);
  EXPECT_EQ(kr_open_input(&foreign, "included"), nullptr);
}

TEST(Reader, RemembersAReadError) {
  // Nothing is mapped at address 0, so this opens but cannot be read.
  const owned_input input(kr_open_input(nullptr, "/proc/self/mem"));
  ASSERT_NE(input, nullptr);
  // kr_getc reports a failed read just as it reports the end; kr_input_failed is what tells the
  // two apart.
  EXPECT_EQ(kr_getc(input.get()), end_of_input);
  EXPECT_TRUE(kr_input_failed(input.get()));
}

KR_SYMBOL* symbol(std::string_view text) {
  KR_SYMBOL* made = kr_new_symbol();
  kr_set_symbol_text(*made, text);
  return made;
}

// Checks the back links on the way.
std::string texts_from(KR_SYMBOL* first) {
  std::string texts;
  for (KR_SYMBOL* node = first; node != nullptr; node = node->next) {
    texts += symbol_text(node);
    // link holds the address of the pointer that leads to the node, be it the next of the node
    // before or the list's head.
    EXPECT_TRUE(node->next == nullptr || node->next->link == &node->next) << texts;
  }
  return texts;
}

TEST(Symbols, ChainInASyntaxList) {
  const std::size_t objects_before = kr_objects_in_use();
  KR_SYMBOL* head = nullptr;
  KR_SYMBOL* d = symbol("d");
  KR_SYMBOL* b = symbol("b");
  KR_SYMBOL* c = symbol("c");
  // Pushing puts a symbol in front, which gives bd; c then goes before d and a before b. The last
  // step must move head, as b was the first.
  kr_push_syntax(d, &head);
  kr_push_syntax(b, &head);
  kr_link_syntax_before(c, d);
  kr_link_syntax_before(symbol("a"), b);
  EXPECT_EQ(texts_from(head), "abcd");

  kr_delete_syntax(b, c);
  EXPECT_EQ(texts_from(head), "ad");
  // Freeing a symbol also takes it out of its list: head moves on to d, whose link must now be the
  // address of head.
  kr_free_symbol(head);
  EXPECT_EQ(d->link, &head);
  kr_delete_syntax(head, d);
  EXPECT_EQ(head, nullptr);
  EXPECT_EQ(kr_objects_in_use(), objects_before);
}

TEST(Symbols, ChainInAListWithoutAHead) {
  KR_SYMBOL* a = symbol("a");
  KR_SYMBOL* b = symbol("b");
  KR_SYMBOL* c = symbol("xc");
  // The new text is part of the text it replaces, so the old one must outlast the copying.
  kr_set_symbol_text(*c, symbol_text(c).substr(1));
  kr_link_symbol_before(a, c);
  kr_link_symbol_after(b, a);
  EXPECT_EQ(texts_from(a), "abc");

  kr_free_symbol(b);
  EXPECT_EQ(texts_from(a), "ac");
  kr_free_symbol(a);
  EXPECT_EQ(c->link, nullptr);
  kr_free_symbol(c);
}

TEST(Symbols, EndTheProgramWhenARunIsBroken) {
  // first leads to last, but last.link does not lead back to first.next, and that mismatch ends
  // the program.
  KR_SYMBOL last{};
  KR_SYMBOL first{.next = &last};
  EXPECT_EXIT(kr_delete_syntax(&first, &last), ExitedWithCode(1), "");
}

TEST(Errors, GoToTheLibraryStreamOnceItIsOpenAndNoHandlerIsSet) {
  const scratch_directory scratch;
  const auto program = [] {
    // Each kr_error counts, the unheard one too, which makes 3 errors. The handler gets the
    // message of kr_error alone; the lines of krlib_error and kr_abort reach the file without its
    // brackets.
    kr_error_count = 0;
    kr_error(nullptr, "unheard");
    kr_open_library_error_file();
    kr_error(nullptr, "bad %s", {"thing"});
    kr_set_error_handler([](std::string_view message) { kr_errprintf("<%s>", {message}); });
    kr_error(nullptr, "worse %s", {"thing"});
    krlib_error("%d errors", {kr_error_count});
    kr_abort("giving %s", {"up"});
  };
  EXPECT_EXIT(program(), ExitedWithCode(1), "");
  EXPECT_EQ(read_file("KR_DEBUG"),
            "bad thing\n<worse thing>krlib_error: Internal KRLIB Error: 3 errors\n\n"
            "kr_abort: giving up\n");
  EXPECT_EXIT(kr_exit(2), ExitedWithCode(0), "");
}

TEST(Errors, TurnTracingOffWhenTheDebugFileCannotBeOpened) {
  const scratch_directory scratch;
  const auto program = [] {
    std::ignore = std::freopen("output", "w", stdout);
    kr_debug = true;
    // Without a file name nothing is written and tracing stays on. With one that cannot be opened,
    // the first call gives the warning and clears kr_debug, so the second is silent.
    kr_debug_printf("no file is named yet");
    if (!kr_debug) kr_exit(1);
    kr_set_debug_file("nowhere\\trace");
    kr_debug_printf("once");
    kr_debug_printf("twice");
    kr_exit(kr_debug ? 1 : 0);
  };
  EXPECT_EXIT(program(), ExitedWithCode(0), "");
  EXPECT_EQ(read_file("output"), "WARNING: Cannot open debug file nowhere\\trace\n");
}

}  // namespace
}  // namespace qrx
