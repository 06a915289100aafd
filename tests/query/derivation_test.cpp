// Where the value of a data field goes, and where it came from.
#include "cobol_inventory.h"
#include "query/derivation/data_derivation.h"

namespace qrx::testing {
namespace {

using namespace portfolio;
using enum derivation_direction;

// A case marks the statement that the derivation starts at, and those that it must find.
statement start(statement entry) {
  // The mark becomes part of the stored text. That is how derive() finds the statement again in
  // the database, and how the texts that come back can be compared with those of the case.
  entry.text += " <start>";
  return entry;
}

// Marks can be combined: step(start(...)) contains the start mark and still ends with the step
// mark, for a starting statement that is itself part of the answer.
statement step(statement entry) {
  entry.text += " <step>";
  return entry;
}

// A DISPLAY without operands reads and writes no field. It only gives a backward search a place to
// start from, so it is never a step itself.
statement display(int level = 0) { return start(keyword("DISPLAY", level)); }

struct derivation_case {
  std::string name;
  procedure statements;  // after the header of MAIN
  // The field whose value is followed; a case names another only when it is about shared storage.
  std::string field = "A";
};

class Derivation : public cobol_inventory {
 protected:
  stored_cobol store(const std::string& name, procedure statements) {
    // LEFT is bytes 0 to 3 of REC and RIGHT bytes 4 to 7. Through ALT the same storage is seen
    // again: HEAD is bytes 0 and 1, inside LEFT, and TAIL is bytes 6 and 7, inside RIGHT. A to G
    // share nothing with each other.
    std::vector<data_item> data{{1, "REC", 0, 8},        {5, "LEFT", 0, 4}, {5, "RIGHT", 4, 4},
                                {1, "ALT", 0, 8, "REC"}, {5, "HEAD", 0, 2}, {5, "TAIL", 6, 2}};
    for (const char* field : {"A", "B", "C", "D", "E", "F", "G"}) data.push_back({1, field, 0, 4});
    statements.insert(statements.begin(), paragraph("MAIN"));
    return store_program(db, {.name = name, .data = data, .procedure = statements});
  }

  query_outcome derive(const stored_cobol& stored, derivation_direction direction,
                       const std::string& field = "A",
                       std::uint64_t step_limit = max_derivation_steps) {
    dbkey from = 0;
    for (const auto& [text, construct] : stored.constructs) {
      if (text.find("<start>") != std::string::npos) from = construct;
    }
    return derive_data_field(db, key_of(from), key_of(stored.objects.at(field)), direction, {},
                             step_limit);
  }

  texts steps_of(const query_outcome& outcome) {
    // An outcome without a complete result becomes a single text such as "(nothing)", so that a
    // comparison fails with the reason in view and a partial answer never passes for a whole one.
    if (!outcome.result || outcome.incomplete) return {outline_text(db, outcome)};
    texts found;
    for (const result_line_item& item : outcome.result->items) {
      // The result also has lines for the files, programs and relations around the steps; only the
      // statements count here.
      if (!is_of_type(db, item.line.object, model.Construct)) continue;
      found.push_back(read_construct(db, item.line.object)->text);
    }
    return found;
  }

  void expect_marked_steps(derivation_direction direction,
                           const std::vector<derivation_case>& cases) {
    // All cases of a test are stored in the same database, so each gets a program name of its own.
    int number = 0;
    for (const auto& [name, statements, field] : cases) {
      texts expected;
      for (const statement& entry : statements) {
        // The expected steps are in the order of the program text, not in that in which the walk
        // meets them. A step that is found by way of a later PERFORM still has to come back in its
        // place.
        if (entry.text.ends_with("<step>")) expected.push_back(entry.text);
      }
      const stored_cobol stored = store("CASE" + std::to_string(++number), statements);
      EXPECT_EQ(steps_of(derive(stored, direction, field)), expected) << name;
    }
  }

  // Moving a literal into A reads no field, so this start is not a step of its own derivation. A
  // start such as MOVE A TO B does read the field and is one.
  const statement set_a = start(move(0, "1", "A"));
  const statement if_ = keyword("IF");
  const statement else_ = keyword("ELSE");
  const statement evaluate = keyword("EVALUATE");
  const statement when = keyword("WHEN", 1);
  const statement end_evaluate = keyword("END_EVALUATE");
};

// The statements are laid out as the programs that they stand for.
// clang-format off

TEST_F(Derivation, GoesForwardThroughBranches) {
  // Take the IF whose branches join. Both branches start with A alone. The first copies A to B and
  // clears A, leaving B; in the ELSE, B is not yet tracked, so MOVE B TO C is no step, and D is
  // left. After the IF, B and D are tracked but A is not. An EVALUATE differs: even if every WHEN
  // overwrites A, none may apply, so A survives. Dead code cuts off the rest of its branch, but
  // what was tracked up to there still joins.
  expect_marked_steps(forward, {
    {"an overwritten field no longer carries the value", {
      set_a, step(move(0, "A", "B")), move(0, "2", "A"), move(0, "A", "C"),
      step(move(0, "B", "D"))}},
    {"an IF may be passed by, and testing a field is no step", {
      set_a,
      {0, "IF", "IF A", {}, {"A"}}, step(move(1, "A", "B")), move(1, "0", "A"),
      step(move(0, "A", "C")), step(move(0, "B", "D"))}},
    {"the branches of an IF start alike and join", {
      set_a,
      if_, step(move(1, "A", "B")), move(1, "0", "A"),
      else_, move(1, "B", "C"), step(move(1, "A", "D")), move(1, "2", "A"),
      move(0, "A", "E"), step(move(0, "B", "F")), step(move(0, "D", "G"))}},
    {"an ELSE belongs to the IF of its level", {
      set_a,
      if_, keyword("IF", 1), step(move(2, "A", "B")),
      else_, move(1, "B", "C"), step(move(1, "A", "D")),
      step(move(0, "B", "E")), step(move(0, "D", "F"))}},
    {"a start in one branch leaves out the other", {
      if_, start(move(1, "1", "A")), step(move(1, "A", "B")),
      else_, move(1, "A", "C"),
      step(move(0, "B", "D"))}},
    {"the WHENs start alike, join, and may all be passed by", {
      set_a, evaluate,
      when, step(move(2, "A", "B")), move(2, "0", "A"),
      when, move(2, "B", "C"), move(2, "2", "A"),
      when, step(move(2, "A", "D")), move(2, "3", "A"),
      end_evaluate,
      step(move(0, "A", "E")), step(move(0, "B", "F")), move(0, "C", "G"),
      step(move(0, "D", "G"))}},
    {"a start in one WHEN leaves out the others", {
      evaluate,
      when, start(move(2, "1", "A")), step(move(2, "A", "B")),
      when, move(2, "A", "C"),
      end_evaluate, step(move(0, "B", "D"))}},
    {"dead code is skipped in a branch and ends the walk outside one", {
      set_a,
      if_, step(move(1, "A", "B")), dead(move(1, "A", "C")), move(1, "0", "B"),
      step(move(0, "B", "D")), dead(move(0, "A", "E")), move(0, "A", "F")}},
    {"dead code at the end of a paragraph does not hide the next", {
      set_a,
      paragraph("P1"), if_, dead(move(1, "A", "B")),
      paragraph("P2"), step(move(0, "A", "C"))}},
  });
}

// Each PERFORM must come back to the statement after it, while a GO TO does not come back, and
// neither may make the walk endless when the code forms a loop.
TEST_F(Derivation, GoesForwardThroughTransfers) {
  // When the start is inside SUB, the walk returns to the PERFORMs that end with SUB, here PERFORM
  // SUB and PERFORM FIRST THRU SUB. PERFORM SUB THRU LAST only begins with it, so MOVE A TO D is
  // no step; LAST is reached by falling through. In the last case the jump to MAIN finds MOVE B TO
  // C, but the walk ends at P1, which it had entered before, and so MOVE C TO D is not reached
  // with the new value.
  expect_marked_steps(forward, {
    {"a performed paragraph returns, even one that performs itself or a missing one", {
      set_a, perform(0, "SUB"), step(move(0, "B", "C")), stop_run(),
      paragraph("SUB"), step(move(0, "A", "B")), perform(0, "SUB"), perform(0, "MISSING"),
      paragraph("OTHER"), move(0, "A", "D")}},
    {"a range returns at its end", {
      set_a, perform(0, "P1", "P2"), step(move(0, "C", "D")), stop_run(),
      paragraph("P1"), step(move(0, "A", "B")),
      paragraph("P2"), step(move(0, "B", "C")),
      paragraph("P3"), move(0, "A", "E")}},
    {"a conditional range is walked as well", {
      set_a, if_, perform(1, "P1", "P2"), step(move(0, "C", "D")), stop_run(),
      paragraph("P1"), step(move(0, "A", "B")),
      paragraph("P2"), step(move(0, "B", "C")),
      paragraph("P3"), move(0, "A", "E")}},
    {"a GO TO falls through, and goes round a loop once", {
      set_a, go_to(0, {"P2"}), move(0, "A", "E"),
      paragraph("P1"), move(0, "A", "B"),
      paragraph("P2"), step(move(0, "A", "C")),
      paragraph("P3"), step(move(0, "C", "D")), go_to(0, {"P2"}), move(0, "A", "F")}},
    {"a conditional GO TO takes its branch's values away", {
      set_a,
      if_, step(move(1, "A", "B")), go_to(1, {"P1"}),
      move(0, "B", "C"), step(move(0, "A", "D")), stop_run(),
      paragraph("P1"), step(move(0, "B", "E"))}},
    {"each target of a DEPENDING ON starts alike", {
      set_a, go_to(0, {"P1", "P2"}), stop_run(),
      paragraph("P1"), step(move(0, "A", "B")), move(0, "0", "A"), stop_run(),
      paragraph("P2"), move(0, "B", "C"), step(move(0, "A", "D"))}},
    {"the first paragraph returns to each PERFORM that ends with it, and falls through", {
      perform(0, "SUB"), step(move(0, "A", "B")), move(0, "0", "A"), stop_run(),
      paragraph("ENDS"), if_, perform(1, "FIRST", "SUB"), step(move(0, "A", "C")), stop_run(),
      paragraph("STARTS"), perform(0, "SUB", "LAST"), move(0, "A", "D"), stop_run(),
      paragraph("FIRST"),
      paragraph("SUB"), set_a,
      paragraph("LAST"), step(move(0, "A", "E"))}},
    {"a jump out of a performed paragraph stops where the PERFORM's paragraph was entered", {
      step(move(0, "B", "C")), set_a,
      paragraph("P1"), move(0, "C", "D"), perform(0, "SUB"), stop_run(),
      paragraph("SUB"), step(move(0, "A", "B")), go_to(0, {"MAIN"})}},
  });
}

TEST_F(Derivation, GoesBackwardThroughBranches) {
  // Walking up, a step replaces the field that is wanted by the one it was read from: A becomes B,
  // then C, and MOVE 1 TO C leaves nothing to look for, so MOVE 9 TO C is not reached. With an IF
  // and ELSE that write A from B and from C, both B and C are wanted above the IF, but A no longer
  // is. A branch with dead code finds nothing and leaves A wanted, as if the branch were empty.
  expect_marked_steps(backward, {
    {"a literal ends the search", {
      move(0, "9", "C"), step(move(0, "1", "C")), step(move(0, "C", "B")), move(0, "B", "D"),
      step(move(0, "B", "A")), display()}},
    {"an IF may be passed by", {
      step(move(0, "1", "A")), step(move(0, "2", "B")),
      if_, step(move(1, "B", "A")),
      display()}},
    {"the branches of an IF start alike and join", {
      move(0, "1", "A"), step(move(0, "2", "B")), step(move(0, "3", "C")),
      if_, move(1, "D", "C"), step(move(1, "B", "A")),
      else_, move(1, "D", "B"), step(move(1, "C", "A")),
      display()}},
    {"a start in the ELSE leaves out the other branch", {
      step(move(0, "1", "A")),
      if_, keyword("IF", 1), move(2, "2", "A"),
      else_, display(1), move(1, "3", "A")}},
    {"the WHENs start alike, join, and may all be passed by", {
      step(move(0, "1", "A")), step(move(0, "2", "B")), step(move(0, "3", "C")), evaluate,
      when, move(2, "D", "C"), step(move(2, "B", "A")),
      when, step(move(2, "C", "A")),
      when, step(move(2, "4", "A")),
      end_evaluate, display()}},
    {"a start in one WHEN leaves out the others", {
      step(move(0, "1", "A")), evaluate, when, move(2, "2", "A"), when, display(2), end_evaluate}},
    {"a branch with dead code is skipped", {
      step(move(0, "1", "A")),
      if_, move(1, "2", "A"), dead(move(1, "3", "A")),
      else_, step(move(1, "B", "A")),
      display()}},
    {"dead code outside a branch ends the walk", {
      move(0, "1", "B"), dead(move(0, "2", "C")), step(move(0, "B", "A")), display()}},
  });
}

TEST_F(Derivation, GoesBackwardThroughTransfers) {
  // SUB, where the fourth case starts, has five ways in that find a step: PERFORM SUB, GO TO SUB,
  // PERFORM SUB THRU LAST, the DEPENDING ON and falling out of FIRST. PERFORM FIRST THRU SUB
  // enters through FIRST, where MOVE 6 TO A hides the 4. In the last two cases a branch that ends
  // in GO TO counts at the target of the jump and not below the IF.
  expect_marked_steps(backward, {
    {"a performed paragraph is not fallen into", {
      step(move(0, "1", "B")), perform(0, "SUB"), display(), stop_run(),
      paragraph("BEFORE"), move(0, "2", "B"),
      paragraph("SUB"), perform(0, "SUB"), step(move(0, "B", "A"))}},
    {"a range is walked from its end to its start", {
      step(move(0, "1", "C")), perform(0, "P1", "P2"), display(), stop_run(),
      paragraph("P0"), move(0, "2", "C"),
      paragraph("P1"), step(move(0, "C", "B")),
      paragraph("P2"), step(move(0, "B", "A")),
      paragraph("P3"), move(0, "3", "A")}},
    {"a conditional range is walked as well", {
      step(move(0, "1", "C")), if_, perform(1, "P1", "P2"), display(), stop_run(),
      paragraph("P1"), step(move(0, "C", "B")),
      paragraph("P2"), step(move(0, "B", "A")),
      paragraph("P3"), move(0, "3", "A")}},
    {"every way into the first paragraph is followed", {
      step(move(0, "1", "A")), perform(0, "SUB"), step(move(0, "2", "A")), go_to(0, {"SUB"}),
      paragraph("STARTS"), step(move(0, "3", "A")), perform(0, "SUB", "LAST"), stop_run(),
      paragraph("ENDS"), move(0, "4", "A"), perform(0, "FIRST", "SUB"), stop_run(),
      paragraph("DEPENDS"), step(move(0, "5", "A")), go_to(0, {"LAST", "SUB"}), stop_run(),
      paragraph("FIRST"), step(move(0, "6", "A")),
      paragraph("SUB"), display(), move(0, "7", "A"),
      paragraph("LAST")}},
    {"a branch that jumps away does not arrive", {
      step(move(0, "1", "A")),
      if_, move(1, "2", "A"), go_to(1, {"OUT"}),
      display(), stop_run(),
      paragraph("OUT")}},
    {"only that branch arrives at the target", {
      move(0, "1", "A"),
      if_, step(move(1, "2", "A")), go_to(1, {"OUT"}),
      move(0, "3", "A"), stop_run(),
      paragraph("OUT"), display()}},
  });
}

TEST_F(Derivation, FollowsSharedStorageForward) {
  // Overlap is decided by bytes. After a move to LEFT, bytes 0 to 3 carry the value: REC and HEAD
  // read some of them, RIGHT and TAIL do not. After a move to REC and another to LEFT, only bytes
  // 4 to 7 still carry it, so RIGHT and TAIL are steps, while HEAD, which lies in LEFT, is not.
  expect_marked_steps(forward, {
    {"a member is read with its group and its redefinition, and overwritten with them", {
      start(move(0, "1", "LEFT")), move(0, "RIGHT", "A"), step(move(0, "REC", "B")),
      step(move(0, "HEAD", "C")), move(0, "TAIL", "D"), move(0, "0", "REC"), move(0, "LEFT", "E")},
     "LEFT"},
    {"overwriting a member spares the rest of the group", {
      start(move(0, "1", "REC")), move(0, "0", "LEFT"), move(0, "LEFT", "A"),
      step(move(0, "RIGHT", "B")), move(0, "HEAD", "C"), step(move(0, "TAIL", "D"))},
     "REC"},
  });
}

TEST_F(Derivation, FollowsSharedStorageBackward) {
  // In the second case all of REC is wanted. MOVE 3 TO LEFT accounts for bytes 0 to 3, so the
  // earlier write to HEAD no longer matters, but TAIL at bytes 6 and 7 is still open and its write
  // is found.
  expect_marked_steps(backward, {
    {"a member is written with its group", {
      step(move(0, "1", "A")), move(0, "2", "LEFT"), step(move(0, "A", "REC")),
      move(0, "3", "RIGHT"), display()},
     "LEFT"},
    {"a group is written piece by piece", {
      step(move(0, "1", "TAIL")), move(0, "2", "HEAD"), step(move(0, "3", "LEFT")), display()},
     "REC"},
  });
}

// clang-format on

TEST_F(Derivation, FollowsACopybooksParagraphsAndShowsItsStepsUnderIt) {
  // UNUSED follows TOTAL directly and overwrites C. Were the walk to fall through instead of
  // returning to the PERFORM, MOVE C TO D in PAY would not be a step.
  const copybook totals{
      "TOTALS",
      {},
      {paragraph("TOTAL"), move(0, "B", "C"), paragraph("UNUSED"), move(0, "0", "C")}};
  const stored_cobol book = store_copybook(db, totals);
  const stored_cobol pay = store("PAY", {start(move(0, "A", "B")), perform(0, "TOTAL"),
                                         move(0, "C", "D"), stop_run(), copy_statements(totals)});
  const query_outcome goes = derive(pay, forward);
  // The checks after this one read through goes.result, so the test has to stop here if there is
  // none.
  ASSERT_EQ(outline_text(db, goes), R"(
   SourceFile PAY.CBL
      contains
         Program PAY
            hasForwardDerivation
               Line 00017  MOVE A TO B <start>
               Line 00019  MOVE C TO D
   SourceFile TOTALS.CPY
      hasForwardDerivation
         Line 00002  MOVE B TO C
)");
  EXPECT_EQ((texts{goes.result->class_label, goes.result->key, goes.result->extra_text}),
            (texts{"", "A", "PAY.CBL"}));

  // The search starts at the statement that writes C, so that statement is itself the first step.
  // From the top of TOTAL it goes on to the PERFORM in PAY and finds what was moved to B.
  const auto origin_of_c = [&](const stored_cobol& stored) {
    return outline_text(db, derive_data_field(db, key_of(stored.constructs.at("MOVE B TO C")),
                                              key_of(pay.objects.at("C")), backward, {}));
  };
  EXPECT_EQ(origin_of_c(pay), R"(
   SourceFile PAY.CBL
      contains
         Program PAY
            hasBackwardDerivation
               Line 00017  MOVE A TO B <start>
   SourceFile TOTALS.CPY
      hasBackwardDerivation
         Line 00002  MOVE B TO C
)");
  EXPECT_EQ(origin_of_c(book), "(nothing)");  // the copybook's own construct is in no program
  expect_no_block_left([&] { return texts{origin_of_c(pay), steps_of(derive(pay, forward))[0]}; });
}

TEST_F(Derivation, HasNoResultWithoutAStepOrWhenTheValueGoesToAnUnresolvedName) {
  const stored_cobol pay = store("PAY", {set_a, move(0, "A", "B"), move(0, "B", "UNDECLARED")});
  const std::string construct = key_of(pay.constructs.at(set_a.text));
  const std::string field = key_of(pay.objects.at("A"));
  const auto text = [&](const query_outcome& outcome) { return outline_text(db, outcome); };
  // In order: the value reaches an undeclared name, which discards even the step MOVE A TO B;
  // nothing reads C; no construct has the key; a bare name is no key of a field; and there is no
  // database.
  EXPECT_EQ((texts{text(derive(pay, forward)), text(derive(pay, forward, "C")),
                   text(derive_data_field(db, "1 1 1 1 9", field, backward, {})),
                   text(derive_data_field(db, construct, "A", backward, {})),
                   text(derive_data_field(nullptr, construct, field, backward, {}))}),
            texts(5, "(nothing)"));
  // This derivation is abandoned after it has found a step, so it also checks that what was
  // gathered by then is released.
  expect_no_block_left([&] { derive(pay, forward); });
}

TEST_F(Derivation, EntersAHundredParagraphsOneInsideTheOther) {
  // The walk enters P1 from MAIN, P2 from P1 and so on, with the move to B in the last one. At
  // depth 100 that is the hundredth paragraph and is still entered; at 101 it lies one too deep
  // and no step is found.
  for (const int depth : {100, 101}) {
    procedure statements = nested_performs(depth, 1);
    statements.front() = set_a;  // in place of the header of P0
    statements.push_back(move(0, "A", "B"));
    EXPECT_EQ(steps_of(derive(store("DEEP" + std::to_string(depth), statements), forward)),
              texts{depth == 100 ? "MOVE A TO B" : "(nothing)"});
  }
}

TEST_F(Derivation, GivesUpWhenTheWaysDoubleAtEveryLevel) {
  // Every paragraph performs the next one twice, so P40 would be entered 2 to the power of 40
  // times, about a million million. Nesting stays well below a hundred, so it is the limit on
  // steps that ends this walk.
  procedure statements = nested_performs(40, 2);
  statements.front() = set_a;
  statements.push_back(move(0, "A", "B"));
  const stored_cobol stored = store("PAY", statements);
  // No caller gets more than the fixed limit, which takes some seconds here.
  for (const std::uint64_t step_limit : {std::uint64_t{1'000'000}, UINT64_MAX}) {
    EXPECT_EQ(derive(stored, forward, "A", step_limit).status, query_status::gave_up) << step_limit;
  }
}

TEST_F(Derivation, CountsTheWorkOnLargeSetsAgainstItsLimit) {
  // Both pass some 60 statements, but look at a field of the set some 20,000 times or more.
  portfolio::program grouped{.name = "GROUPED", .data = {{1, "A", 0, 4}, {1, "G", 4, 2000}}};
  portfolio::program wide{.name = "WIDE", .data = {{1, "A", 0, 4}}};
  names written;
  names read;
  for (int number = 0; number < 500; ++number) {
    const std::string suffix = std::to_string(number);
    grouped.data.push_back({5, "M" + suffix, static_cast<std::uint16_t>(4 + 4 * number), 4});
    wide.data.insert(wide.data.end(), {{1, "F" + suffix, 0, 4}, {1, "R" + suffix, 0, 4}});
    written.push_back("F" + suffix);
    read.push_back("R" + suffix);
  }
  grouped.procedure = {paragraph("MAIN"), start(move(0, "A", "G"))};
  wide.procedure = {paragraph("MAIN"), {0, "MOVE", "MOVE A TO F <start>", written, {"A"}}};
  for (int time = 0; time < 20; ++time) {
    // Each IF copies the set, in which G stands for its 500 members; writing M0 spares the others
    // one by one, and the IF's end joins them again.
    grouped.procedure.insert(grouped.procedure.end(),
                             {{0, "IF", "IF A", {}, {"A"}}, move(1, "1", "M0")});
    // Each of the 500 fields read is looked for among the 501 tracked.
    wide.procedure.push_back({0, "DISPLAY", "DISPLAY R", {}, read});
  }
  for (const portfolio::program& shape : {grouped, wide}) {
    const stored_cobol stored = store_program(db, shape);
    // The only step is the start itself, which reads A. The IFs merely test A, and no R field ever
    // gets the value.
    EXPECT_EQ(steps_of(derive(stored, forward)), texts{shape.procedure[1].text}) << shape.name;
    // The programs have only 42 and 22 entries in their procedures, so a limit of 2,000 can be
    // reached only if work on the tracked fields is counted too.
    EXPECT_EQ(derive(stored, forward, "A", 2'000).status, query_status::gave_up) << shape.name;
  }
}

TEST_F(Derivation, GivesItsWholeAnswerWhenItTakesLong) {
  // The derivation walks on from each PERFORM of TARGET, and into TARGET at each later one.
  procedure statements;
  // From the PERFORM in paragraph n the walk still meets the 1,000 - n later ones, which makes
  // 499,500 further entries into TARGET. The usual limit has to leave room for that.
  for (int number = 1; number <= 1'000; ++number) {
    statements.push_back(paragraph("P" + std::to_string(number)));
    statements.push_back(perform(0, "TARGET"));
  }
  statements.insert(statements.end(), {step(move(0, "B", "C")), stop_run(), paragraph("TARGET"),
                                       step(start(move(0, "A", "B")))});
  expect_marked_steps(forward, {{"a paragraph that a thousand others perform", statements}});
}

TEST_F(Derivation, EndsAtACycleInTheLinks) {
  // Each of the three programs below gets one link that closes a loop, so each kind of walk is
  // tested alone. The steps must be the same as without the loop, and the walk must end by itself.
  const procedure statements{move(0, "C", "B"), move(0, "B", "A"), display(), paragraph("P1"),
                             move(0, "A", "D"), paragraph("P2"),   evaluate,  move(1, "D", "E")};
  const texts onward{"MOVE A TO D", "MOVE D TO E"};

  const stored_cobol falling = store("FALLING", statements);
  // P2 is the last paragraph; now it falls through to P1, which comes before it.
  link(falling.objects.at("P2"), model.fallsThru, falling.objects.at("P1"));
  EXPECT_EQ(steps_of(derive(falling, forward)), onward);

  const stored_cobol next = store("NEXT", statements);
  link(next.constructs.at("MOVE D TO E"), model.hasNext, next.constructs.at("EVALUATE"));
  EXPECT_EQ(steps_of(derive(next, forward)), onward);

  const stored_cobol prior = store("PRIOR", statements);
  // The first move already has a prior link of its own to replace, hence redirect() where the
  // other two only add a link. Going up from MOVE C TO B now leads back down to MOVE B TO A.
  redirect(prior.constructs.at("MOVE C TO B"), model.hasPrior, prior.constructs.at("MOVE B TO A"));
  EXPECT_EQ(steps_of(derive(prior, backward)), (texts{"MOVE C TO B", "MOVE B TO A"}));
}

}  // namespace
}  // namespace qrx::testing
