// Result trees, their lines, and what a browser does to them.
#include <pthread.h>

#include <tuple>
#include <utility>

#include "query/browsing.h"
#include "query/flatten.h"
#include "query/grouping.h"
#include "query/line_text.h"
#include "query/query_outcome.h"
#include "small_inventory.h"
#include "support/kr_format.h"
#include "testing/outline_text.h"

namespace qrx::testing {
namespace {

using ResultTree = small_inventory;

// A node gives its label, its own object, the children below that object and then its further
// cells with theirs. At the top of the tree the labels have no line.
TEST_F(ResultTree, LaysOutLabelsOwnObjectsChildrenAndCells) {
  const auto dataset = [&](std::string_view name) { return record(model.Dataset, name); };
  result_tree tree;
  // This node has neither a visible label nor an object, so what is below it moves up to the top.
  // It is added first but comes out last, because nodes are ordered by label and "a" precedes "b".
  add_under(db, get_child_node(tree, "b: no line of its own"), "alone", dataset("A"));
  result_tree_node& top = get_child_node(tree, "a", dataset("TOP"));
  add_object_to_node(db, top, dataset("TOP.CELL"));
  result_tree_node& inner = get_child_node(top.children, "with object", dataset("OWN"));
  add_under(db, *add_object_to_node(db, inner, dataset("CELL")), "below cell", dataset("B"));
  add_under(db, inner, "below own", dataset("C"));
  add_under(db, get_child_node(top.children, "Pure"), "below label", dataset("D"));
  // An empty list must not leave a label with nothing below it.
  add_under(db, top, "makes no group", dbkey_list{});

  // The count includes the labels that are shown but not "a" and "b". It must agree with the
  // outline below, which has 14 lines.
  EXPECT_EQ(count_tree_lines(tree), 14U);
  EXPECT_EQ(outline_text(db, tree), R"(
   Dataset TOP
      Pure
         below label
            Dataset D
      with object
         Dataset OWN
            below own
               Dataset C
         Dataset CELL
            below cell
               Dataset B
      Dataset TOP.CELL
      alone
         Dataset A
)");
}

TEST_F(ResultTree, TellsNodesOfOneLabelApartByTheirObjects) {
  const dbkey first = record(model.Dataset, "FIRST");
  const dbkey second = record(model.Dataset, "SECOND");
  for (const std::string_view label : {"label", ""}) {
    result_tree tree;
    EXPECT_EQ(find_child_node(tree, label), nullptr);
    result_tree_node& pure = get_child_node(tree, label);
    // A node made without an object takes the first object asked for under its label instead of
    // getting a sibling. From then on, no node without an object is found under that label.
    EXPECT_EQ(&get_child_node(tree, label, second), &pure);
    EXPECT_EQ(find_child_node(tree, label), nullptr);
    // The node has its object now, so a different one makes a second node with the same label.
    EXPECT_NE(&get_child_node(tree, label, first), &pure);
    EXPECT_EQ(find_child_node(tree, label, second), &pure);
    EXPECT_EQ(find_child_node(tree, "other", second), nullptr);
    // Nodes with the same label keep the order in which they were made, not that of their names.
    EXPECT_EQ(outline_text(db, tree), "\n   Dataset SECOND\n   Dataset FIRST\n");
  }
}

TEST_F(ResultTree, HoldsEachObjectOnceAndAnExpansionAsItsOrigin) {
  const dbkey origin = construct("4 8 1 0 2", "05 TOTAL.");
  result_tree_node node;
  const result_object_cell* cell = add_object_to_node(db, node, origin);
  // An expansion of a copybook line counts as the line it came from, so adding it returns the cell
  // that is already there.
  EXPECT_EQ(
      add_object_to_node(db, node, link(origin, model.isExpandedTo, construct("4 8 1 7 2", ""))),
      cell);
  // A record that cannot be read gives no cell, and the count below shows that nothing was left
  // behind.
  EXPECT_EQ(add_object_to_node(db, node, nowhere), nullptr);
  EXPECT_EQ(node.cells.size(), 1U);
}

TEST_F(ResultTree, PutsConstructsInSourceOrderWithTheirChildren) {
  result_tree tree;
  result_tree_node& top = get_child_node(tree, "", record(model.Tag, "T"));
  add_under(db, top, "sorted", construct("1 8 1 1 10", "LATER FILE"));
  add_under(db, top, "sorted", construct("1 8 1 2 9", "LATER PROGRAM"));
  // The cell gets a child before the later additions move it, and the child has to move with it.
  add_under(db, *add_under(db, top, "sorted", construct("10 8 1 1 9", "LATER LINE")), "its child",
            record(model.Dataset, "D"));
  add_under(db, top, "sorted", construct("9 12 1 1 9", "LATER COLUMN"));
  add_under(db, top, "sorted", construct("9 8 1 1 9", "FIRST"));
  add_under(db, top, "two in one place",
            dbkey_list{construct("7 8 2 1 1", "ADDED FIRST"), construct("7 8 1 1 1", "SECOND"),
                       construct("3 8 1 1 1", "THIRD")});

  EXPECT_EQ(outline_text(db, tree), R"(
   Tag T
      sorted
         Line 00009  FIRST
         Line 00009  LATER COLUMN
         Line 00010  LATER LINE
            its child
               Dataset D
         Line 00001  LATER PROGRAM
         Line 00001  LATER FILE
      two in one place
         Line 00007  ADDED FIRST
         Line 00007  SECOND
         Line 00003  THIRD
)");
}

TEST_F(ResultTree, SortsCellsByNameWithTheirChildrenAndDropsRepeats) {
  result_tree tree;
  result_tree_node& top = get_child_node(tree, "");
  // Each cell gets a child labelled with its full key. The lines show just the first word of a
  // key, so the child tells which of the two B's is meant.
  for (const std::string_view key : {"B 1", "A 2", "B 3"}) {
    get_child_node(add_object_to_node(db, top, record(model.Paragraph, key))->children, key);
  }
  // Sorting compares the names as shown. B 1 and B 3 are both "B", so the second is dropped
  // together with its child.
  sort_cells_by_name(db, top);
  // A 2 is still there, and adding it changes nothing. B 3 was dropped, so it comes back as a new
  // cell without a child, which is the last line below. Both results need the record of known
  // objects to be kept in step with the sorting.
  add_object_to_node(db, top, record(model.Paragraph, "A 2"));
  add_object_to_node(db, top, record(model.Paragraph, "B 3"));
  EXPECT_EQ(outline_text(db, tree), R"(
      Paragraph A
       + A 2
      Paragraph B
       + B 1
      Paragraph B
)");
}

// 65,535 levels on a stack that a call for each level would overflow many times.
TEST_F(ResultTree, MayBeAsDeepAsItMayBeLongAndNoLonger) {
  // The lambda captures nothing, so it can be passed as a thread's start routine; the database
  // comes in as the argument.
  const auto work = [](void* database) -> void* {
    auto* handle = static_cast<cs_handle*>(database);
    result_tree tree;
    result_tree* deepest = &get_child_node(tree, "top").children;
    // The label "top" has no line, so the chain below it has exactly as many lines as an outline
    // may hold.
    for (std::size_t line = 0; line < max_outline_lines; ++line) {
      deepest = &get_child_node(*deepest, "deeper").children;
    }
    const query_outcome longest = finish_query(handle, tree, {}, {.view = outline_view{}});
    EXPECT_EQ(longest.result ? visible_count(*longest.result) : 0, 65535);
    // One more level goes past the limit. The query must report that and not cut the outline
    // short.
    get_child_node(*deepest, "one too many");
    EXPECT_EQ(finish_query(handle, tree, {}, {}).status, query_status::too_large);
    return nullptr;
  };
  // Counted before the thread starts and again after it is joined. The tree is destroyed inside
  // the thread, so taking it apart has to manage with the small stack as well.
  const std::size_t blocks = kr_objects_in_use();
  pthread_attr_t small_stack;
  pthread_attr_init(&small_stack);
  // 256 KiB shared among 65,535 levels leaves about four bytes for each, less than any call needs.
  // Building, flattening and destroying the tree must therefore work without recursion.
  pthread_attr_setstacksize(&small_stack, 256 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &small_stack, work, db), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&small_stack);
  EXPECT_EQ(kr_objects_in_use(), blocks);
}

class LineText : public small_inventory {
 protected:
  // The item is formatted as the only line of a result. A refusal comes back as "(none)", which
  // differs from an empty text.
  std::string shown(const result_line_item& item, std::size_t size = standard_line_size) {
    const auto line = format_line_item(db, {.items = {item}}, 0, size);
    return line ? line->text : "(none)";
  }
  static result_line_item object(dbkey key, line_state state = line_state::visible) {
    return {line_kind::object, {.indent = 3, .object = key, .state = state}};
  }
  static result_line_item label(const std::string& text) {
    return {line_kind::label, {.indent = 3, .label = text, .state = line_state::visible}};
  }
};

TEST_F(LineText, ShowsEachKindOfLine) {
  // Most names end at the first blank of the key, but literals, tags and condition codes are shown
  // whole. Line numbers are filled up to five digits and longer ones are not cut. A sort key
  // before the first @ is left out, and so is anything after a second @. In "mail@host" the part
  // before the sign is not a position, so the text stays whole.
  const std::pair<result_line_item, std::string> cases[] = {
      {object(record(model.Program, "PAYROLL 1 1")), "      Program PAYROLL"},
      {object(record(model.UnqualifiedDB2View, "PAY VIEW")), "      DB2View PAY"},
      {object(record(model.Literal, "'NET PAY'")), "      Literal 'NET PAY'"},
      {object(record(model.Tag, "year 2000")), "      Tag year 2000"},
      {object(record(model.ConditionCode, "4 LT")), "      ConditionCode 4 LT"},
      {object(construct("12 8 1 1 1", "MOVE A TO B")), "      Line 00012  MOVE A TO B"},
      {object(construct("1234567 8 1 1 1", "EXIT")), "      Line 1234567  EXIT"},
      {object(nowhere), "(none)"},
      {object(nowhere, line_state::hidden_marked), "    + ..."},
      {label(format_position_label(12, 3, "MOVE X")), "    + MOVE X"},
      {label("  1@shown@not shown"), "    + shown"},
      {label(" no sort key"), "    +  no sort key"},
      {label("mail@host"), "    + mail@host"},
  };
  for (const auto& [item, text] : cases) EXPECT_EQ(shown(item), text);
  // The line number takes seven places and the column four. The equal widths let labels sorted as
  // text come out in the order of the numbers.
  EXPECT_EQ(format_position_label(12, 3, "MOVE X"), "     12   3@MOVE X");
}

TEST_F(LineText, CutsTheNameAndRefusesASizeBelowTheWidth) {
  // Each width is the least that is accepted: the fixed part of the line and one place more for
  // its end. "      Program " has 14 characters and needs 15. The name may be cut down to nothing,
  // but the fixed part may not.
  const std::tuple<result_line_item, std::size_t, std::string> cases[] = {
      {object(record(model.Program, "PAYROLL 1 1")), 3 + 7 + 5, "      Program "},
      {object(construct("12 8 1 1 1", "MOVE A TO B")), 3 + 16, "      Line 00012  "},
      {object(nowhere, line_state::hidden), 3 + 7, "    + ..."},
      {label("calls"), 3 + 4, "    + "},
  };
  for (const auto& [item, width, text] : cases) {
    EXPECT_EQ(shown(item, width), text);
    EXPECT_EQ(shown(item, width - 1), "(none)");
  }
  // A size of 18 leaves room for 17 characters, 14 of them fixed, so three letters of the name
  // remain.
  EXPECT_EQ(shown(object(record(model.Program, "PAYROLL 1 1")), 18), "      Program PAY");
}

TEST_F(LineText, GivesALinesRecordAndItsPlace) {
  const dbkey pay = program("PAY", "1");
  const dbkey header = construct("40 8 1 1 1", "MAIN.");
  query_result result{
      .items = {object(header),
                object(link(header, model.declares, record(model.Paragraph, "MAIN 1 1"))),
                object(record(model.Section, "UNDECLARED 1 1")), object(pay), label("calls"),
                object(record(model.Dataset, "IN.NO.FILE"))}};
  show_all_lines(result);

  texts places;
  // The loop goes one item past the end, which accounts for the second "none".
  for (std::int32_t item = 0; item <= line_count(result); ++item) {
    const auto at = get_line_position(db, result, item);
    places.push_back(at ? formatted("%s:%d:%d", at->source_file, at->line, at->column) : "none");
  }
  EXPECT_EQ(places, (texts{"PAY.CBL:40:8", "PAY.CBL:40:8", "PAY.CBL:1:1", "PAY.CBL:1:1", ":0:0",
                           "none", "none"}));
  // The sizes 5 and 7 include one place for the end, so four letters of the type and six of the
  // key are returned.
  EXPECT_THAT(get_line_type_and_key(db, result, 1, 5, 7),
              ::testing::Optional(::testing::FieldsAre("Para", "MAIN 1")));
  EXPECT_FALSE(get_line_type_and_key(db, result, 4));
}

// The tests address lines by their number here, from 0: contains is 1, PAY 2, calls 3, A 4, B 5,
// the inner calls 6, D 7, C 8, reads 9, IN 10 and TAX.CBL 11. Any change to this outline shifts
// those numbers.
constexpr std::string_view whole_outline = R"(
   SourceFile PAY.CBL
      contains
         Program PAY
            calls
               Program A
               Program B
                  calls
                     Program D
               Program C
            reads
               Dataset IN
   SourceFile TAX.CBL
)";

class Browsing : public small_inventory {
 protected:
  // pay and result are declared further down, but members are initialised before the body runs, so
  // both can be used here.
  Browsing() {
    const auto called = [&](std::string_view name) {
      return record(model.UnqualifiedProgram, name);
    };
    result_tree tree;
    result_object_cell& cell = *add_under(db, *source_file_node(db, tree, pay), "contains", pay);
    add_under(db, cell, "calls", dbkey_list{called("A"), called("B"), called("C")});
    // B is already in the group, so this returns its existing cell, and D is put below that cell
    // without a second line for B.
    add_under(db, *add_under(db, cell, "calls", called("B")), "calls", called("D"));
    add_under(db, cell, "reads", record(model.Dataset, "IN"));
    record_node(db, tree, file("TAX.CBL", "2"));
    flatten_result_tree(db, result, tree);
    show_all_lines(result);
  }

  std::string seen() { return outline_text(db, result); }

  dbkey pay = program("PAY", "1");
  query_result result;
};

TEST_F(Browsing, StartsWholeUpToTwiceTheLimitAndOtherwiseAroundTheFocus) {
  // Each call sets the states of all lines anew, so the checks do not build on one another. The
  // outline compared at the end is the one left by the last call.
  const auto lines_shown = [&](dbkey focus, outline_view view, bool above_limit) {
    EXPECT_EQ(set_initial_line_states(db, focus, result, view), above_limit);
    return visible_count(result);
  };
  const outline_view collapsed{display_mode::collapsed, 5};
  // Twelve lines are no more than twice the limit of 6, so the outline stays whole. With a limit
  // of 5 they are too many, and this is reported even when the expanded mode shows them all.
  EXPECT_EQ(lines_shown(0, {display_mode::collapsed, 6}, false), 12);
  EXPECT_EQ(lines_shown(0, {display_mode::expanded, 5}, true), 12);
  // A focus deep in the tree opens the outline around it, here all but one line. A focus that is
  // not in the outline leaves three lines, fewer than no focus at all, which leaves six.
  EXPECT_EQ(lines_shown(record(model.UnqualifiedProgram, "A"), collapsed, true), 11);
  EXPECT_EQ(lines_shown(record(model.UnqualifiedProgram, "PAY"), collapsed, true), 6);
  EXPECT_EQ(lines_shown(record(model.Dataset, "NOT.SHOWN"), collapsed, true), 3);
  EXPECT_EQ(lines_shown(0, collapsed, true), 6);
  EXPECT_EQ(seen(), R"(
   SourceFile PAY.CBL
      contains
         Program PAY
          + calls
          + reads
   SourceFile TAX.CBL
)");
}

TEST_F(Browsing, CollapsesALabelAndExpandsItByTwoLevels) {
  EXPECT_TRUE(is_line_expanded(result, 1));
  EXPECT_FALSE(can_expand_line(result, 1));
  // A label that is collapsed keeps its line and gets a plus sign, while the lines below it
  // disappear.
  ASSERT_TRUE(collapse_line(result, 1));
  EXPECT_EQ(seen(), "\n   SourceFile PAY.CBL\n    + contains\n   SourceFile TAX.CBL\n");
  EXPECT_TRUE(is_label_line(result, 1) && can_expand_line(result, 1));
  EXPECT_FALSE(is_line_expanded(result, 1) || is_label_line(result, 2) ||
               can_expand_line(result, 2));

  ASSERT_TRUE(expand_line(result, 1));
  ASSERT_TRUE(expand_line(result, 3));
  EXPECT_EQ(seen(), R"(
   SourceFile PAY.CBL
      contains
         Program PAY
            calls
               Program A
               Program B
                + calls
               Program C
          + reads
   SourceFile TAX.CBL
)");
}

TEST_F(Browsing, PutsOnePlaceholderForCollapsedObjectsAndExpandsThemTogether) {
  collapse_line(result, 5);
  collapse_line(result, 4);
  collapse_line(result, 8);
  EXPECT_EQ(seen(), R"(
   SourceFile PAY.CBL
      contains
         Program PAY
            calls
             + ...
               Program C
            reads
               Dataset IN
 + ...
)");
  EXPECT_FALSE(is_line_expanded(result, 4));

  // The lower placeholder is opened first, because opening the upper one would shift its number.
  expand_line(result, 8);
  expand_line(result, 4);
  // Expanding the placeholder brings back both A and B, but the label below B is still closed and
  // needs a call of its own.
  EXPECT_TRUE(can_expand_line(result, 6));
  expand_line(result, 6);
  EXPECT_EQ(seen(), whole_outline);
}

TEST_F(Browsing, HidesTheMarkedLines) {
  for (const std::int32_t line : {5, 9, 4, 4}) toggle_line_mark(result, line);
  EXPECT_THAT(seen(), ::testing::HasSubstr("Program A\n               Program B *\n"));
  // The marked object gives way to a placeholder. The marked label keeps its line and only loses
  // what is below it.
  hide_lines_by_mark(result, lines_to_hide::marked);
  EXPECT_EQ(seen(), R"(
   SourceFile PAY.CBL
      contains
         Program PAY
            calls
               Program A
             + ...
               Program C
          + reads
   SourceFile TAX.CBL
)");
  const std::string before = seen();
  EXPECT_TRUE(toggle_line_mark(result, 5));
  EXPECT_EQ(seen(), before);

  toggle_line_mark(result, 0);
  show_all_lines(result);
  EXPECT_EQ(seen(), whole_outline);
}

// "Dataset IN" has the indent of the marked line, and another parent.
TEST_F(Browsing, HidesTheUnmarkedLinesBesideAMarkedOne) {
  toggle_line_mark(result, 4);
  // B and C share the parent of the marked A and are hidden together behind one placeholder. Lines
  // at other levels stay.
  hide_lines_by_mark(result, lines_to_hide::unmarked);
  EXPECT_EQ(seen(), R"(
   SourceFile PAY.CBL
      contains
         Program PAY
            calls
               Program A
             + ...
            reads
               Dataset IN
   SourceFile TAX.CBL
)");
}

TEST_F(Browsing, RefusesALineThatIsNotThere) {
  // The outline has 12 lines, numbered 0 to 11, so these are the nearest numbers outside it.
  for (const std::int32_t line : {-1, 12}) {
    EXPECT_FALSE(collapse_line(result, line) || expand_line(result, line) ||
                 toggle_line_mark(result, line) || is_line_expanded(result, line) ||
                 is_label_line(result, line) || can_expand_line(result, line) ||
                 format_result_line(db, result, line));
  }
  EXPECT_EQ(seen(), whole_outline);
}

TEST_F(Browsing, GivesAHiddenRunAPlaceholderAtEachLevelThatItComesOutTo) {
  // The states are set directly here, so one run of hidden items crosses several levels, from D
  // down to TAX.CBL.
  for (std::size_t item = 7; item < result.items.size(); ++item) {
    result.items[item].line.state = line_state::hidden;
  }
  // Five lines are hidden, yet seven visible ones and three closing the gaps make ten. D is
  // covered by the plus sign of the label above it, C and TAX.CBL each get a placeholder at their
  // own level, and "reads" shows as a closed label that covers IN.
  EXPECT_EQ(count_visible_lines(result), 10);
  EXPECT_EQ(seen(), R"(
   SourceFile PAY.CBL
      contains
         Program PAY
            calls
               Program A
               Program B
                + calls
             + ...
          + reads
 + ...
)");
}

}  // namespace
}  // namespace qrx::testing
