// Job-control tools: symbols in dataset names, alias resolution, the steps and jobs that run a
// procedure, and DD concatenations.
#include <utility>

#include "query/dd_statements.h"
#include "query/flatten.h"
#include "query/grouping.h"
#include "query/jcl_execution.h"
#include "query/jcl_symbols.h"
#include "small_inventory.h"
#include "testing/outline_text.h"

namespace qrx::testing {
namespace {

using ::testing::ElementsAre;

// Substitution yields the bare dataset name: a member in parentheses and any operands after a
// comma are cut off along with it.
TEST(JclSymbols, AreReplacedInDatasetNames) {
  const kr_tree symbols = kr_tinit();
  const std::string long_name(300, 'N');
  // NONE has an empty value, which is not the same as having none: it is replaced by nothing,
  // while an unknown symbol stays. The long name shows that a symbol of 300 characters is still
  // found whole.
  for (const auto& [name, value] : {std::pair{"HLQ", "PROD"}, std::pair{"MEM", "PAY"},
                                    std::pair{"NONE", ""}, std::pair{long_name.c_str(), "X"}}) {
    kr_tstore_text(symbols.get(), name, value);
  }
  // A dot after a symbol ends it and disappears, so &HLQ.DATA becomes PRODDATA and a second dot is
  // needed to keep one. A doubled ampersand stays as it is, and in &&&MEM the third one begins a
  // symbol. One unknown symbol leaves the others unreplaced too, though the leading dots and the
  // member still go. &NONE...DATA first gives ..DATA and then loses its leading dots, but a text
  // of dots alone is kept. Results end at 200 characters.
  const std::pair<std::string, std::string> cases[] = {
      {"&HLQ..DATA", "PROD.DATA"},
      {"&HLQ.DATA", "PRODDATA"},
      {"&HLQ&MEM", "PRODPAY"},
      {"A&&B", "A&&B"},
      {"&&&MEM", "&&PAY"},
      {"&HLQ..LIB(&MEM)", "PROD.LIB"},
      {"&HLQ,DISP=SHR", "PROD"},
      {"..&HLQ..&UNKNOWN(M)", "&HLQ..&UNKNOWN"},
      {"&NONE...DATA", "DATA"},
      {"...", "..."},
      {"A.&" + long_name + ".B", "A.XB"},
      {long_name + "&HLQ", std::string(200, 'N')},
  };
  for (const auto& [text, name] : cases) {
    EXPECT_EQ(substitute_jcl_symbols(text, symbols.get()), name) << text;
  }
  // Without a table the result is empty, even for a text that holds no symbol.
  EXPECT_EQ(substitute_jcl_symbols("PLAIN", nullptr), "");
}

class Jcl : public small_inventory {
 protected:
  // link returns its target, so this gives the member and not the file that contains it.
  dbkey member(entity_type_handle type, const std::string& name) {
    return link(record(model.SourceFile, name + ".JCL"), model.contains,
                record(type, name + " 0 1"));
  }
  // Steps execute a procedure by its unqualified name. The instance made here, with the steps it
  // defines, is reached from that name through hasInstances.
  dbkey procedure(const std::string& name) {
    return link(named(name), model.hasInstances, member(model.JCLProcedure, name));
  }
  dbkey named(std::string_view name) { return record(model.UnqualifiedJCLProcedure, name); }
  // The inner link runs from the executed object to the step and returns the step, which the outer
  // one then puts under its owner.
  dbkey step(dbkey owner, std::string_view key, dbkey executed) {
    return link(owner, model.defines,
                link(executed, model.isExecutedBy, record(model.JCLStep, key)));
  }
};

TEST_F(Jcl, AliasesResolveThroughTheFirstValueOfEachSymbol) {
  const dbkey run = record(model.JCLStep, "RUN");
  const dbkey defaults = procedure("PROC");
  // The step's value is collected first and must survive the procedure's value for the same
  // symbol. If TEST replaced it, the alias below would find no dataset TEST.IN and stay
  // unresolved.
  link(run, model.designates, record(model.Symbol, "HLQ RUN", encode_symbol("PROD")));
  link(defaults, model.designates, record(model.Symbol, "HLQ PROC", encode_symbol("TEST")));
  // A parameter hangs on the same relation but holds no symbol. It has to be passed over without
  // making the collection fail, so the count stays at 1.
  link(defaults, model.designates, record(model.JCLParameter, "NO SYMBOL"));
  const kr_tree symbols = kr_tinit();
  EXPECT_TRUE(collect_designated_symbols(db, symbols.get(), run));
  EXPECT_TRUE(collect_designated_symbols(db, symbols.get(), defaults));
  EXPECT_EQ(kr_tcount(symbols.get()), 1U);

  const dbkey resolved = record(model.Dataset, "PROD.IN");
  result_tree tree;
  result_tree_node& group =
      *add_under(db, get_child_node(tree, "", record(model.ProgramAlias, "&PGM")), "references",
                 dbkey_list{record(model.DatasetAlias, "&HLQ..IN"),
                            record(model.DatasetAlias, "&HLQ..ABSENT")});
  // An alias is replaced only where the dataset it means exists. PROD.IN does, but there is no
  // PROD.ABSENT, so the second alias stays.
  resolve_alias_cells(db, group, symbols.get());
  // The replaced cell must be known under its new object, or adding that object again would give a
  // second line for PROD.IN.
  add_object_to_node(db, group, resolved);
  EXPECT_EQ(outline_text(db, tree), R"(
   ProgramAlias &PGM
      references
         Dataset PROD.IN
         DatasetAlias &HLQ..ABSENT
)");

  query_result result;
  flatten_result_tree(db, result, tree);
  EXPECT_TRUE(collect_alias_lines(db, result));
  // Items count from 0 and include the label: the program alias is 0, "references" 1, the resolved
  // dataset 2 and the remaining alias 3.
  EXPECT_THAT(result.alias_lines, ElementsAre(0, 3));
  EXPECT_TRUE(is_alias_line(result, 0));
  EXPECT_FALSE(is_alias_line(result, 2));
}

TEST_F(Jcl, StepsAndJobsAreFoundThroughProceduresThatRunEachOther) {
  const dbkey weekly = member(model.JCLJob, "WEEKLY");
  const dbkey outer = procedure("OUTER");
  const dbkey inner = procedure("INNER");
  // This step runs a source file and no procedure, so the search has to pass over it.
  step(weekly, "SORT", record(model.SourceFile, "SORT"));
  const dbkey direct = step(weekly, "DIRECT", named("OUTER"));
  // OUTER runs INNER and INNER runs OUTER. A search that did not remember the procedures it has
  // entered would go round without end.
  step(outer, "DOWN", named("INNER"));
  step(inner, "UP", named("OUTER"));
  const dbkey nested = step(inner, "NESTED", named("LEAF"));
  step(member(model.JCLJob, "DAILY"), "ALSO", named("INNER"));
  step(member(model.JCLJob, "OTHER"), "ELSE", named("APART"));

  EXPECT_EQ(step_executing_procedure(db, "WEEKLY.JCL", "OUTER"), direct);
  // The answer is the step that runs LEAF itself, deep inside INNER, and not the step of the job
  // through which the search got there.
  EXPECT_EQ(step_executing_procedure(db, "WEEKLY.JCL", "LEAF"), nested);
  // No path leads from WEEKLY to APART, so the search must go through the whole circle and still
  // end, with 0.
  EXPECT_EQ(find_procedure_execution(db, direct, named("APART")), 0U);
  EXPECT_EQ(step_executing_procedure(db, "WEEKLY.JCL", "UNKNOWN"), 0U);
  // WEEKLY reaches LEAF by way of OUTER and INNER, DAILY by INNER alone. Both are listed by file
  // name, in sorted order and once each.
  EXPECT_EQ(executing_members(db, named("LEAF")), (name_list{"DAILY.JCL", "WEEKLY.JCL"}));
  // An empty list means that nothing runs the procedure. A failed lookup gives no list at all, so
  // callers can tell the two apart.
  EXPECT_EQ(executing_members(db, named("UNUSED")), name_list{});
  EXPECT_EQ(executing_members(db, nowhere), std::nullopt);

  EXPECT_EQ(defining_job_of_procedure(db, link(weekly, model.defines, inner)), weekly);
  // WEEKLY does define this object, but it is a step and not a procedure, so the answer is 0.
  EXPECT_EQ(defining_job_of_procedure(db, direct), 0U);
}

TEST_F(Jcl, DdStatementsCountWithThoseThatContinueThem) {
  const dbkey run = record(model.JCLStep, "RUN JOB");
  const dbkey head = link(run, model.defines, record(model.JCLDDName, "IN RUN JOB"));
  const dbkey more = link(head, model.hasConcatenated, record(model.JCLDDName, "IN+1 RUN JOB"));
  // The name is in lower case to show that drop_joblib_dds recognises it all the same.
  const dbkey library = record(model.JCLDDName, "joblib JOB");
  const dbkey first = link(head, model.references, record(model.Dataset, "FIRST"));
  const dbkey alias = link(more, model.references, record(model.DatasetAlias, "&NEXT"));
  const dbkey meant = link(alias, model.resolvesTo, record(model.Dataset, "NEXT"));

  // The operations change the list in place, so each gets a fresh copy with the continuing DD
  // ahead of its head.
  const auto after = [&](auto operation) {
    dbkey_list dds{library, more, head};
    operation(db, dds);
    return dds;
  };
  EXPECT_THAT(after(drop_concatenation_dds), ElementsAre(library, head));
  // The continuing DD turns into its head even when the head is already there. Repeats are left
  // in, so a caller that needs single entries must remove them.
  EXPECT_THAT(after(replace_by_concatenation_head), ElementsAre(library, head, head));
  EXPECT_THAT(after(drop_joblib_dds), ElementsAre(more, head));
  // The DDs that continue the list are put in front of it, not behind their heads.
  EXPECT_THAT(with_concatenated_dds(db, {library, head}), ElementsAre(more, library, head));
  EXPECT_THAT(add_concatenated_references(db, {first}, head), ElementsAre(first, alias));
  // "RUN JOB" is the tail of "IN+1 RUN JOB", which ties a DD to its step by the keys alone. A
  // JOBLIB key has no step in it, and a key does not count as its own tail.
  EXPECT_TRUE(key_tail_matches(db, run, more));
  EXPECT_FALSE(key_tail_matches(db, run, library) || key_tail_matches(db, first, first));

  const dbkey pay = program("PAY", "1");
  const dbkey input = link(head, model.assigns, record(model.FileDescription, "INPUT 1 1"));
  link(construct("3 8 1 1 1", "FD INPUT."), model.defines, input);
  link(pay, model.defines, input);
  // The DD now serves two files of the same program, which must still be listed once.
  link(head, model.assigns, link(pay, model.defines, record(model.FileDescription, "AGAIN 1 1")));
  EXPECT_THAT(programs_of_assigned(db, head), ElementsAre(pay));
  EXPECT_TRUE(assignment_defined_by(db, run, input));
  EXPECT_FALSE(assignment_defined_by(db, record(model.JCLStep, "OTHER JOB"), input));
  // FIRST is named by the DD directly. NEXT is reached only through the alias &NEXT of the
  // continuing DD, so it counts only when unresolved names are included.
  EXPECT_TRUE(dd_references_program(db, first, input, unresolved_names::left_out));
  EXPECT_FALSE(dd_references_program(db, meant, input, unresolved_names::left_out));
  EXPECT_TRUE(dd_references_program(db, meant, input, unresolved_names::included));
}

}  // namespace
}  // namespace qrx::testing
