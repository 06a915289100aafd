// What the lines and words of an outline stand for.
#include "query/line_targets.h"

#include "cobol_inventory.h"
#include "portfolio/jcl.h"
#include "query/component_panel.h"
#include "query/flow/dead_code.h"
#include "query/grouping.h"
#include "query/line_text.h"
#include "query/missing_components.h"
#include "query/procedure_lines.h"
#include "support/kr_format.h"

namespace qrx::testing {
namespace {

using namespace portfolio;

// The first visible line that holds the text, and the column in which the text begins.
struct place {
  // A line of -1 stands for a text that was not found. Lines count from 0 but columns from 1, so
  // column 0 lies before the text.
  std::int32_t line = -1;
  std::int32_t column = 0;
};

place place_of(cs_handle* db, const query_result& result, std::string_view text) {
  for (std::int32_t line = 0; line < visible_count(result); ++line) {
    const std::size_t offset = format_result_line(db, result, line)->text.find(text);
    if (offset != std::string::npos) return {line, static_cast<std::int32_t>(offset) + 1};
  }
  // The failure is recorded and the test goes on with a place outside the outline, for which no
  // target is found.
  ADD_FAILURE() << "no line holds " << text;
  return {};
}

class LineTargets : public cobol_inventory {
 protected:
  // The copybook has the file code 1, and the two programs the codes 2 and 3. Only the expansions
  // of its line are linked to RATE.
  void store_programs() {
    const copybook sums{"SUMS", {}, {move(0, "RATE", "TOTAL")}};
    const dbkey own_line = store_copybook(db, sums).constructs.at("MOVE RATE TO TOTAL");
    // Removes the first reference of the copybook's own line, the one to RATE. The words of that
    // line can then be explained only through its expansions in the programs.
    cs_unrel(db, model.references, own_line, first_related(db, own_line, model.references));
    const std::vector<data_item> data{{1, "RATE", 0, 2}, {1, "TOTAL", 2, 2}};
    // TAX is stored before PAY, so its expansion of the copybook line is the first. That is why
    // RATE is later found as TAX's field, with the number 2, even in an outline of PAY.
    store_program(db, {.name = "TAX", .data = data, .procedure = {copy_statements(sums)}});
    // The dead lines are what brings the statements into the outline: query_dead_code is asked for
    // PAY.CBL, and it lists the marked copybook line as well as the program's own.
    pay =
        store_program(db, {.name = "PAY",
                           .data = data,
                           .procedure = {copy_statements(sums), dead(move(0, "'NO WAGE'", "TOTAL")),
                                         dead(call(0, "AUDIT"))},
                           .dead_in_copybooks = {"MOVE RATE TO TOTAL"}});
  }

  std::string target_at(const query_result& result, place at,
                        data_field_keys keys = data_field_keys::as_linked) {
    // The kind is printed as its number, so the expected texts below depend on the order of the
    // enumeration.
    const auto target = resolve_line_target(repository.session(), result, at.line, at.column, keys);
    if (!target) return "(none)";
    return formatted("%d %s: %s", static_cast<int>(target->kind), target->class_name, target->key);
  }

  std::string target_of(const query_result& result, std::string_view text,
                        data_field_keys keys = data_field_keys::as_linked) {
    return target_at(result, place_of(db, result, text), keys);
  }

  stored_cobol pay;
};

TEST_F(LineTargets, AreTheLinkedRecordsThatTheWordsOfAStatementName) {
  store_programs();
  const owned_result outline = query_dead_code(db, "PAY.CBL", {}).result;
  ASSERT_TRUE(outline);
  // A column inside a word stands for the whole word, so "OTAL" finds TOTAL, and any word of a
  // literal stands for the whole literal. A verb such as MOVE names no record and gives the
  // construct itself. The blank before TO and the words of a label give no target. The line of the
  // file shown gives a construct with an empty key.
  const std::vector<std::pair<std::string, std::string>> targets{
      {"OTAL", "1 DataField: TOTAL 0 3 3"},
      {"UDIT'", "1 Program: AUDIT"},
      {"NO WAGE", "1 Literal: NO WAGE"},
      {"WAGE' TO", "1 Literal: NO WAGE"},  // one word of it
      {"MOVE", "2 Construct: MOVE"},
      {"RATE", "1 DataField: RATE 0 2 2"},  // through the copybook's first expansion
      {" TO TOTAL", "(none)"},
      {"hasDeadCode", "(none)"},
      {"PAY.CBL", "2 Construct: "},
  };
  for (const auto& [text, target] : targets) EXPECT_EQ(target_of(*outline, text), target) << text;
  // The qualified form ends in 1, the number of the copybook in which the line stands, where the
  // linked form gives the field of TAX.
  EXPECT_EQ(target_of(*outline, "RATE", data_field_keys::qualified), "1 DataField: RATE 0 0 1");

  const std::int32_t line = place_of(db, *outline, "MOVE").line;
  // One place beyond each of the four edges: before the first column, after the last one, above
  // the first line and just below the last.
  for (const place outside : {place{line, 0}, {line, 500}, {-1, 1}, {visible_count(*outline), 1}}) {
    EXPECT_EQ(target_at(*outline, outside), "(none)");
  }
  EXPECT_EQ(resolve_line_target(repository.session(), *outline, 0, 1, {})->state,
            line_state::visible);
  // Without a session there is no target, rather than a failure inside the call.
  EXPECT_FALSE(resolve_line_target(nullptr, *outline, 0, 1, {}));
  // The literal is resolved through several records and texts, and every block taken for them has
  // to be given back.
  expect_no_block_left([&] { target_of(*outline, "NO WAGE"); });
}

TEST_F(LineTargets, AreTheObjectsOfOtherLinesEvenMissingFiles) {
  // The copybook is only named in a COPY and never stored, and no program AUDIT is stored either.
  // Both lines still have to lead to an object.
  const copybook lost{"LOST"};
  store_program(db, {.name = "PAY", .data = {copy_data(lost)}, .procedure = {call(0, "AUDIT")}});
  const owned_result outline = query_missing_components(db, {}).result;
  // The outline is dereferenced below, so the test has to stop here if the query gave none.
  ASSERT_TRUE(outline);
  EXPECT_EQ(target_of(*outline, "LOST"), "1 SourceFile: LOST");
  EXPECT_EQ(target_of(*outline, "AUDIT"), "1 Program: AUDIT");
  EXPECT_EQ(target_of(*outline, "PAY"), "1 Program: PAY 1 1");
}

TEST_F(LineTargets, QualifyADataNameByTheProgramOfTheConstruct) {
  store_programs();
  // This program declares no data, unlike PAY, so a name used in it cannot be qualified by one of
  // its own fields.
  const stored_cobol other = store_program(db, {.name = "OTHER", .procedure = {stop_run()}});
  const dbkey in_pay = pay.constructs.at("CALL 'AUDIT'");
  // PAY has the number 3, and the key takes it from the construct's program. TAX's field of the
  // same name ends in 2 and must not be chosen.
  EXPECT_EQ(qualify_data_name(db, in_pay, "RATE"), "RATE 0 3 3");
  // RATE is declared in other programs but not in this one, and it comes back as it was given.
  // UNDECLARED is declared nowhere, and for it there is no result at all.
  EXPECT_EQ(qualify_data_name(db, other.constructs.at("STOP RUN."), "RATE"), "RATE");
  EXPECT_EQ(qualify_data_name(db, in_pay, "UNDECLARED"), std::nullopt);
}

TEST_F(LineTargets, OfJclAreWholeDatasetNamesFoundThroughDdsThatMayReferToEachOther) {
  const stored_jcl job =
      store_job(db, {.name = "WEEKLY", .dds = {{"IN", {"PROD.MASTER"}}, {"OUT", {"PROD.SLIPS"}}}});
  const dbkey in = job.objects.at("IN");
  // IN now refers to OUT and OUT back to IN. Collecting the targets has to follow the first link
  // to find PROD.SLIPS and must not follow the circle forever.
  link(link(in, model.references, job.objects.at("OUT")), model.references, in);

  result_tree tree;
  group_constructs_by_source_file(db, model.declares, tree, in);
  const owned_result outline = finish_query(db, tree, {}, {.view = outline_view{}}).result;
  // In job control a dot does not end a word, so a column on MASTER gives the whole name
  // PROD.MASTER.
  EXPECT_EQ(target_of(*outline, "MASTER"), "1 Dataset: PROD.MASTER");
  // PROD.SLIPS belongs to the other DD and is reached only through the reference from IN to OUT.
  EXPECT_THAT(keys(construct_link_targets(db, declaring_construct(db, in))),
              ::testing::IsSupersetOf({"PROD.MASTER", "PROD.SLIPS"}));
  // A failed lookup is reported as such and not as a construct without targets.
  EXPECT_TRUE(construct_link_targets(db, nowhere).failed());
}

// Three jobs have a step named PAY: one runs the procedure with its own HLQ, one runs it with the
// procedure's values, and one runs a program directly. A match by step name alone would not tell
// them apart.
class ProcedureLines : public cobol_inventory {
 protected:
  ProcedureLines() {
    store_program(db, {.name = "CALC"});
    // Both meanings of &HLQ..MASTER exist as datasets, so a wrong choice of symbol shows as a
    // wrong name. For &HLQ..NEW neither exists.
    for (const char* name : {"PROD.MASTER", "TEST.MASTER"}) record(model.Dataset, name);
    store_procedure(db, {.name = "PAYPROC",
                         .steps = {{.name = "RUN",
                                    .program = "&PGM",
                                    .dds = {{"IN", {"&HLQ..MASTER"}}, {"OUT", {"&HLQ..NEW"}}}}},
                         .values = {{"HLQ", "TEST"}, {"PGM", "CALC"}}});
    store_job(db,
              {.name = "WEEKLY",
               .steps = {{.name = "PAY", .procedure = "PAYPROC", .values = {{"HLQ", "PROD"}}}}});
    store_job(db, {.name = "TRIAL", .steps = {{.name = "PAY", .procedure = "PAYPROC"}}});
    store_job(db, {.name = "OTHER", .steps = {{.name = "PAY", .program = "CALC"}}});
  }

  // The extended request is what fills the outline's alias lines. The list of members is required
  // by the call but not used here.
  owned_result panel(std::string_view class_name, std::string_view key) {
    name_list members;
    return query_component_panel(db, {.class_name = class_name, .key = key, .extended = true},
                                 members)
        .result;
  }

  // What the procedure's alias lines show once they are resolved for the job.
  texts aliases_for(std::string_view job_file) {
    const owned_result outline = panel("JCLProcedure", "PAYPROC");
    // Resolving changes the outline in place. If it fails, the result is an empty list, which
    // differs from three aliases left as they were.
    if (!outline || !resolve_alias_lines(db, *outline, job_file, outline->key)) return {};
    texts shown;
    // The alias lines still hold the item numbers found when the panel was made, so they now lead
    // to the objects that took the aliases' places.
    for (const std::int32_t item : outline->alias_lines) {
      shown.push_back(key_of(item_at(*outline, item)->line.object));
    }
    return shown;
  }
};

TEST_F(ProcedureLines, ShowWhatAnAliasMeansWithTheStepsSymbolsBeforeTheProceduresOwn) {
  // WEEKLY's step sets HLQ to PROD, which wins over TEST, while PGM comes from the procedure.
  // There is no PROD.NEW, so that alias keeps its whole text and is not half replaced.
  EXPECT_EQ(aliases_for("WEEKLY.JCL"), (texts{"CALC.CBL", "PROD.MASTER", "&HLQ..NEW"}));
  EXPECT_EQ(aliases_for("TRIAL.JCL"), (texts{"CALC.CBL", "TEST.MASTER", "&HLQ..NEW"}));
  // OTHER runs CALC itself and not PAYPROC, so there is no step whose symbols could apply, and the
  // resolution fails.
  EXPECT_EQ(aliases_for("OTHER.JCL"), texts{});
  expect_no_block_left([&] { aliases_for("WEEKLY.JCL"); });
}

TEST_F(ProcedureLines, NameTheFileAtTheTopOfAProceduresBranch) {
  const owned_result outline = panel("JCLJob", "WEEKLY");
  ASSERT_TRUE(outline);
  const std::int32_t procedure_line = place_of(db, *outline, "JCLProcedure PAYPROC").line;
  // The loop begins one line above the outline and ends one below it, so both edges are tested
  // along with every line between them.
  for (std::int32_t line = -1; line <= visible_count(*outline); ++line) {
    // The answer is the file at the top of the branch, the job's, and not the file that holds the
    // procedure. On other lines there is no answer.
    EXPECT_EQ(source_of_procedure_line(db, *outline, line).value_or(""),
              line == procedure_line ? "WEEKLY.JCL" : "");
  }
  expect_no_block_left([&] { source_of_procedure_line(db, *outline, procedure_line); });
}

}  // namespace
}  // namespace qrx::testing
