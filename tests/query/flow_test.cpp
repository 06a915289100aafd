// The control flow of a program, and what is dead in it.
#include "cobol_inventory.h"
#include "query/flow/dead_code.h"
#include "query/flow/perform_flow.h"

namespace qrx::testing {
namespace {

using namespace portfolio;

// Each test builds a small program from statement helpers and compares the whole printed outline,
// so a changed label, order or indent shows up.
class PerformFlow : public cobol_inventory {
 protected:
  // The default name has to stay in step with flow(), which asks for PAY.CBL; a program stored
  // under another name must be queried directly. The returned keys let a test add or redirect
  // links by hand.
  stored_cobol store(const procedure& statements, const std::string& name = "PAY") {
    return store_program(db, {.name = name, .procedure = statements});
  }

  std::string flow() { return outline_text(db, query_perform_flow(db, "PAY.CBL", {})); }
};

TEST_F(PerformFlow, ShowsTransfersInStatementOrderAndOnlyJumpsFallThrough) {
  // READ is reached in two ways: a PERFORM comes back, so nothing follows READ there, while the
  // conditional GO TO stays and falls through to LAST. The level passed to perform and go_to picks
  // the label: 0 gives performs or goesTo, 1 under an IF gives condPerforms or condGoesTo.
  const stored_cobol pay =
      store({section("MAIN"), perform(0, "READ"), keyword("IF"), go_to(1, {"READ"}), keyword("IF"),
             perform(1, "LAST"), paragraph("NEXT"), go_to(0, {"LAST"}), paragraph("READ"),
             paragraph("LAST")});
  // An unconditional GO TO goes to its first target only.
  link(pay.constructs.at("GO TO LAST"), model.goesTo, pay.objects.at("READ"));
  EXPECT_EQ(flow(), R"(
   Section MAIN
      performs
         Paragraph READ
      condGoesTo
         Paragraph READ
            fallsThru
               Paragraph LAST
      condPerforms
         Paragraph LAST
      fallsThru
         Paragraph NEXT
            goesTo
               Paragraph LAST
)");
  EXPECT_EQ(query_perform_flow(db, "PAY.CBL", {}).result->key, "PAY.CBL");
  expect_no_block_left([&] { flow(); });
}

TEST_F(PerformFlow, ExpandsARangeFromItsStartAsFarAsItsEnd) {
  // STOP RUN keeps MAIN from falling through into A. B has no such end, yet the outline does not
  // go on from B to C, because the performed range ends at B.
  const stored_cobol pay = store({paragraph("MAIN"), perform(0, "A", "B"), keyword("IF"),
                                  perform(1, "C", "C"), stop_run(), paragraph("A"), paragraph("B"),
                                  perform(0, "D"), paragraph("C"), paragraph("D")});
  // This PERFORM gets a second start and end besides the C THRU C that store() gave it. Starts and
  // ends pair up in link order: C to C shows C alone, C to D lets C fall through to D.
  const dbkey two_ranges = pay.constructs.at("PERFORM C THRU C");
  link(two_ranges, model.condPerformsThruStart, pay.objects.at("C"));
  link(two_ranges, model.condPerformsThruEnd, pay.objects.at("D"));
  // The end of a range is a leaf: the PERFORM D in B is expanded where control falls from A into
  // B, and not again under performsThruEnd.
  EXPECT_EQ(flow(), R"(
   Paragraph MAIN
      performsThruStart
         Paragraph A
            fallsThru
               Paragraph B
                  performs
                     Paragraph D
      performsThruEnd
         Paragraph B
      condPerformsThruStart
         Paragraph C
      condPerformsThruEnd
         Paragraph C
      condPerformsThruStart
         Paragraph C
            fallsThru
               Paragraph D
      condPerformsThruEnd
         Paragraph D
)");
}

TEST_F(PerformFlow, GroupsTheTargetsOfADependingOnAndStopsAtRecursion) {
  store({paragraph("MAIN"), go_to(0, {"C", "A", "B"}), stop_run(), paragraph("A"), perform(0, "A"),
         stop_run(), paragraph("B"), go_to(0, {"MAIN"}), paragraph("C")});
  // The targets keep the order of the statement, C, A, B, and not that of the program. A paragraph
  // already open on the path is named once more but not expanded, which ends both A performing
  // itself and B going back to MAIN.
  EXPECT_EQ(flow(), R"(
   Paragraph MAIN
      GoesToDependingOn
         Paragraph C
         Paragraph A
            performs
               Paragraph A
         Paragraph B
            goesTo
               Paragraph MAIN
)");
}

TEST_F(PerformFlow, ExpandsAHundredLevelsAndGivesUpOnAnOutlineThatIsTooLarge) {
  store(nested_performs(105, 1), "DEEP");
  const query_outcome deep = query_perform_flow(db, "DEEP.CBL", {});
  ASSERT_EQ(deep.status, query_status::found);
  // The chain is deeper than the limit, so the cut is visible: one line for the first paragraph,
  // then a label and a paragraph for each of 100 levels, 201 lines. The status stays found.
  EXPECT_EQ(line_count(*deep.result), 1 + 2 * 100);

  store(nested_performs(14, 2), "WIDE");
  const query_outcome wide = query_perform_flow(db, "WIDE.CBL", {});
  ASSERT_EQ(wide.status, query_status::found);
  // That makes 32767 paragraph lines and 32766 labels.
  EXPECT_EQ(line_count(*wide.result), 65533);  // 2^15 - 1 paragraphs, all but one under a label

  // Two performs on each of 40 levels would double the outline up to about 2^41 paragraphs, so the
  // query has to give up while it builds and cannot count afterwards.
  store(nested_performs(40, 2));
  EXPECT_EQ(flow(), "(too large)");
}

TEST_F(PerformFlow, NeedsAFirstParagraphAndSurvivesCyclesInTheChain) {
  EXPECT_EQ(flow(), "(nothing)");
  EXPECT_EQ(outline_text(db, query_perform_flow(nullptr, "PAY.CBL", {})), "(nothing)");

  const stored_cobol pay = store({keyword("CONTINUE"), paragraph("MAIN"), keyword("IF"),
                                  perform(1, "LAST"), stop_run(), paragraph("LAST")});
  // The chain now leads from the IF back to MAIN, and the walk has to notice that it has been
  // there.
  redirect(pay.constructs.at("IF"), model.hasNext, pay.constructs.at("MAIN."));
  EXPECT_EQ(flow(), R"(
   Paragraph MAIN
      condPerforms
         Paragraph LAST
)");
  // This cycle closes before the first paragraph, so the walk must end without having found a
  // place to start from.
  redirect(pay.constructs.at("CONTINUE"), model.hasNext, pay.constructs.at("PROCEDURE DIVISION."));
  EXPECT_EQ(flow(), "(nothing)");
}

class DeadCode : public cobol_inventory {
 protected:
  std::string dead_in(std::string_view file) {
    return outline_text(db, query_dead_code(db, file, {}));
  }

  // In the first test NEVER is dead in both programs, SELDOM in PAY only and OFTEN in neither.
  const copybook fields{"FIELDS", {{1, "NEVER", 0, 1}, {1, "SELDOM", 1, 1}, {1, "OFTEN", 2, 1}}};
  const copybook moves{"MOVES", {}, {move(0, "1", "OFTEN"), move(0, "2", "OFTEN")}};
};

TEST_F(DeadCode, OfAProgramIsShownByFileAndOfACopybookOnlyWhereAllProgramsAgree) {
  store_copybook(db, fields);
  store_copybook(db, moves);
  store_program(db,
                {.name = "PAY",
                 .data = {copy_data(fields), {.name = "BONUS", .dead = true}},
                 .procedure = {copy_statements(moves), dead(move(0, "3", "BONUS"))},
                 .dead_in_copybooks = {"NEVER", "SELDOM", "MOVE 1 TO OFTEN", "MOVE 2 TO OFTEN"}});
  const stored_cobol tax = store_program(db, {.name = "TAX",
                                              .data = {copy_data(fields)},
                                              .procedure = {copy_statements(moves)},
                                              .dead_in_copybooks = {"NEVER", "MOVE 2 TO OFTEN"}});
  EXPECT_EQ(dead_in("PAY.CBL"), R"(
   SourceFile FIELDS.CPY
      hasDeadData
         DataField NEVER
         DataField SELDOM
   SourceFile MOVES.CPY
      hasDeadCode
         Line 00001  MOVE 1 TO OFTEN
         Line 00002  MOVE 2 TO OFTEN
   SourceFile PAY.CBL
      hasDeadCode
         Line 00006  MOVE 3 TO BONUS
      hasDeadData
         DataField BONUS
)");
  // TAX does not mark MOVE 1 as dead, so that line is dropped here although PAY's own outline
  // shows it.
  EXPECT_EQ(dead_in("MOVES.CPY"), R"(
   SourceFile MOVES.CPY
      hasDeadCode
         Line 00002  MOVE 2 TO OFTEN
)");
  const query_outcome data = query_dead_code(db, "FIELDS.CPY", {});
  ASSERT_EQ(outline_text(db, data), R"(
   SourceFile FIELDS.CPY
      hasDeadData
         DataField NEVER
)");
  EXPECT_EQ(data.result->items.back().line.object, tax.objects.at("NEVER"));
  EXPECT_EQ(data.result->key, "FIELDS.CPY");
  expect_no_block_left([&] { return texts{dead_in("PAY.CBL"), dead_in("FIELDS.CPY")}; });
}

TEST_F(DeadCode, IsAllOfACopybookThatNobodyIncludesEvenWithACycleInItsChain) {
  const stored_cobol book = store_copybook(db, moves);
  // With no including program to ask, each statement counts as dead. The added link closes a ring
  // of the two, and each must still be listed just once.
  link(book.constructs.at("MOVE 2 TO OFTEN"), model.hasNext, book.constructs.at("MOVE 1 TO OFTEN"));
  EXPECT_EQ(dead_in("MOVES.CPY"), R"(
   SourceFile MOVES.CPY
      hasDeadCode
         Line 00001  MOVE 1 TO OFTEN
         Line 00002  MOVE 2 TO OFTEN
)");
}

TEST_F(DeadCode, IsNothingWhereAllIsLiveOrThereIsNoSuchFile) {
  store_copybook(db, fields);
  store_program(db, {.name = "PAY", .data = {copy_data(fields)}, .procedure = {stop_run()}});
  // A file with nothing dead and a file that was never stored give the same answer, so a caller
  // cannot tell them apart by it.
  EXPECT_EQ((texts{dead_in("PAY.CBL"), dead_in("FIELDS.CPY"), dead_in("TAX.CBL")}),
            texts(3, "(nothing)"));
}

}  // namespace
}  // namespace qrx::testing
