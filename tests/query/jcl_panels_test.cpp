// The panels that follow the job control: jobs, procedures, steps, DDs and datasets.
#include <utility>

#include "panel_inventory.h"
#include "portfolio/cobol.h"
#include "portfolio/jcl.h"

namespace qrx::testing {
namespace {

using namespace portfolio;

// The job WEEKLY runs PAY, which calls READER, and then a procedure that runs PAY again.
class JclPanels : public panel_inventory {
 protected:
  // The relation handle alone carries the open mode. The statement text is "OPEN " and the file
  // name in either case, so opening IN-FILE for output and then for input gives two statements
  // with the same text and different links.
  static statement open(relation_type_handle opening, const std::string& file) {
    return acting(0, "OPEN " + file, {opening, nullptr, file});
  }

  // The steps execute PAY's source file. This gives them another kind of container instead.
  void execute_the_program() {
    // A second call of record with this key gives the same record, which is how a later test gets
    // hold of the container to delete it.
    const dbkey container = record(model.OSUtility, "PAYLOAD");
    link(container, model.contains, pay.program);
    for (const dbkey step : {job.objects["RUN"], procedure.objects["CALC"]}) {
      // The old link has to go first, or the step would execute both the source file and the
      // container. The check also fails if the fixture ever stops linking the step to the file.
      EXPECT_TRUE(cs_unrel(db, model.executes, step, pay.file));
      link(step, model.executes, container);
    }
  }

  // Members are initialised in the order of their declaration, so a program or procedure is stored
  // before what runs it. The order also fixes the last number in the keys below: READER's file is
  // 1, PAY's 2, PAYPROC's 3 and WEEKLY's 4, and a job that a test stores next gets 5. Moving or
  // adding a member changes those keys.
  stored_cobol reader = store_program(db, {.name = "READER",
                                           .files = {{"RATE-FILE", "RATES"}},
                                           .procedure = {open(model.opensInput, "RATE-FILE")}});
  // The files cover the cases of opening. IN-FILE is opened for output and for input, and the
  // panels show it under opensInput; OUT-FILE is opened for I/O and for output, and they show it
  // under opensOutput. IDLE-FILE has no OPEN at all, and LOG-FILE has no DD in the job or in the
  // procedure.
  stored_cobol pay = store_program(
      db, {.name = "PAY",
           .files = {{"IN-FILE", "PAYIN"},
                     {"OUT-FILE", "PAYOUT"},
                     {"IDLE-FILE", "IDLE"},
                     {"LOG-FILE", "LOG"}},
           .procedure = {open(model.opensOutput, "IN-FILE"), open(model.opensInput, "IN-FILE"),
                         open(model.opensIO, "OUT-FILE"), open(model.opensOutput, "OUT-FILE"),
                         open(model.opensIO, "LOG-FILE"), call(0, "READER")}});
  // HLQ has a value on the step and another on the procedure, while LOW has one on the procedure
  // only. With the step's value first, &HLQ..&LOW becomes PROD.MASTER: the first dot ends the
  // symbol and the second one stays. NONE has no value anywhere, so &NONE..X stays an alias.
  stored_jcl procedure =
      store_procedure(db, {.name = "PAYPROC",
                           .steps = {{.name = "CALC",
                                      .program = "PAY",
                                      .dds = {{"PAYIN", {"&HLQ..&LOW"}}, {"PAYOUT", {"&NONE..X"}}},
                                      .values = {{"HLQ", "PROD"}}}},
                           .values = {{"HLQ", "TEST"}, {"LOW", "MASTER"}}});
  stored_jcl job = store_job(db, {.name = "WEEKLY",
                                  .dds = {{"JOBLIB", {"PROD.LOAD", "PROD.LOAD2"}}},
                                  .steps = {{.name = "RUN",  // line 4
                                             .program = "PAY",
                                             .dds = {{"STEPLIB", {"TEST.LOAD"}},
                                                     {"PAYIN", {"PROD.MASTER", "PROD.EXTRA"}},
                                                     {"PAYOUT", {"PROD.SLIPS"}},
                                                     {"IDLE", {"PROD.IDLE"}},
                                                     {"RATES", {"PROD.RATES"}}}},
                                            {.name = "AGAIN", .procedure = "PAYPROC"}}});
};

// A job's panel must not depend on the order in which its links were stored, so the links are
// rearranged before it is asked for.
TEST_F(JclPanels, ShowAJobsStepsInSourceOrderWithAllTheirDatasets) {
  // The first step becomes the last link. A procedure within the job is no step.
  EXPECT_TRUE(cs_unrel(db, model.defines, job.member, job.objects["RUN"]));
  link(job.member, model.defines, record(model.JCLProcedure, "INLINE 0 4"));
  link(job.member, model.defines, job.objects["RUN"]);
  // The inline procedure runs READER's file. If it were taken for a step, READER.CBL would appear
  // under a third "executes".
  link(record(model.JCLProcedure, "INLINE 0 4"), model.executes, reader.file);
  // Both schedules lead to the same unqualified job name, each through an entry of its own. The
  // panel names FRIDAY alone, the one linked first.
  for (const char* schedule : {"FRIDAY", "MONDAY"}) {
    const dbkey entry = record(model.ScheduleEntry, schedule);
    link(record(model.JobSchedule, schedule), model.defines, entry);
    link(entry, model.executes, record(model.UnqualifiedJCLJob, "WEEKLY"));
  }
  // PAY's source file says nothing of how a file is opened, so the datasets stand under
  // "references", sorted by name. PROD.EXTRA comes in from the second place of PAYIN's
  // concatenation. The load libraries of JOBLIB and STEPLIB are left out, while PROD.RATES is
  // listed although PAY itself has no file for it.
  EXPECT_EQ(panel("JCLJob", "WEEKLY"), R"(
   SourceFile WEEKLY.JCL
      contains
         JCLJob WEEKLY
            executes
               SourceFile PAY.CBL
                  references
                     Dataset PROD.EXTRA
                     Dataset PROD.IDLE
                     Dataset PROD.MASTER
                     Dataset PROD.RATES
                     Dataset PROD.SLIPS
            executes
               JCLProcedure PAYPROC
            isExecutedBy
               JobSchedule FRIDAY
)");
  // The heading carries the full key with its numbers, although the request gave the bare name.
  EXPECT_EQ(heading({"JCLJob", "WEEKLY"}), "JCLJob|WEEKLY 0 4|");
}

// With a container between step and program, the panel can go from the program's OPEN statements
// through its files to the DDs.
TEST_F(JclPanels, ShowAProgramsDatasetsByHowItOpensThem) {
  execute_the_program();
  // The job has no DD for LOG-FILE, so one is made by hand. It refers to no dataset.
  const dbkey printed = record(model.JCLDDName, "LOG RUN WEEKLY 0 4");
  // link returns its target, so the inner call yields the new DD, which the outer one then assigns
  // to the file.
  link(link(job.objects["RUN"], model.defines, printed), model.assigns, pay.objects["LOG-FILE"]);
  // LOG stands as a DD name because there is no dataset to show in its place. PROD.MASTER comes
  // before PROD.EXTRA, in the order of the concatenation and not of the names. PROD.IDLE is
  // missing since PAY does not open IDLE-FILE, and PROD.RATES since its file belongs to READER.
  EXPECT_EQ(panel("JCLJob", "WEEKLY"), R"(
   SourceFile WEEKLY.JCL
      contains
         JCLJob WEEKLY
            executes
               Program PAY
                  opensI/O
                     JCLDDName LOG
                  opensInput
                     Dataset PROD.MASTER
                     Dataset PROD.EXTRA
                  opensOutput
                     Dataset PROD.SLIPS
            executes
               JCLProcedure PAYPROC
)");
}

TEST_F(JclPanels, ShowEveryJobOfAProcedureAndNoteItsAliasesWhenExtended) {
  // DAILY is stored after WEEKLY. The panel keeps that order, while the list of members below is
  // sorted by name, so the two expectations differ on purpose.
  store_job(db, {.name = "DAILY", .steps = {{.name = "ONLY", .procedure = "PAYPROC"}}});
  panel_request request{.class_name = "JCLProcedure", .key = "PAYPROC", .extended = true};
  EXPECT_EQ(panel(request), R"(
   SourceFile PAYPROC.PRC
      contains
         JCLProcedure PAYPROC
            executes
               SourceFile PAY.CBL
                  references
                     DatasetAlias &HLQ..&LOW
                     DatasetAlias &NONE..X
            isExecutedBy
               JCLJob WEEKLY
               JCLJob DAILY
)");
  // The request is captured by reference, so a change of its extended flag takes effect at the
  // next call. The list is returned by value, as the outcome that owns the result is gone when the
  // call ends.
  const auto alias_lines = [&] {
    return query_component_panel(db, request, members).result->alias_lines;
  };
  // Lines count from 0: the source file is 0, the procedure 2, PAY.CBL 4 and "references" 5, which
  // leaves 6 and 7 for the two aliases.
  EXPECT_THAT(alias_lines(), ::testing::ElementsAre(6, 7));
  EXPECT_EQ(members, (name_list{"DAILY.JCL", "WEEKLY.JCL"}));

  // members still holds the two names from the call above. A plain request has to empty it and not
  // merely leave it alone.
  request.extended = false;
  EXPECT_THAT(alias_lines(), ::testing::IsEmpty());
  EXPECT_THAT(members, ::testing::IsEmpty());
}

TEST_F(JclPanels, ShowAStepsDatasetsWithItsOwnSymbolsBeforeItsProcedures) {
  // The lines down to "executes" are the same for both kinds of container. The literal ends with a
  // line break, so what is appended must begin with the full indent of its first line.
  const std::string step = R"(
   SourceFile PAYPROC.PRC
      contains
         JCLProcedure PAYPROC
            containsStep
               Line 00002  //CALC EXEC PGM=PAY,HLQ=PROD
                  executes
)";
  // TEST.MASTER is what the alias would mean with the procedure's value of HLQ. Only if that
  // dataset exists would a wrong order of the symbols show up as a wrong name.
  record(model.Dataset, "TEST.MASTER");
  EXPECT_EQ(panel("JCLStep", "CALC PAYPROC 0 3"), step + R"(                     SourceFile PAY.CBL
                  references
                     Dataset PROD.MASTER
                     DatasetAlias &NONE..X
)");

  execute_the_program();
  // The alias is resolved on this path too, now one level deeper, below the file description that
  // the DD is assigned to.
  EXPECT_EQ(panel("JCLStep", "CALC PAYPROC 0 3"), step + R"(                     Program PAY
                        opensInput
                           FileDescription IN-FILE
                              isAssignedTo
                                 Dataset PROD.MASTER
                        opensOutput
                           FileDescription OUT-FILE
                              isAssignedTo
                                 DatasetAlias &NONE..X
)");

  // The step's link to PAY's source file was removed before, so without the container it executes
  // nothing, and the whole panel is empty.
  EXPECT_TRUE(cs_deletepos(db, record(model.OSUtility, "PAYLOAD")));
  EXPECT_EQ(panel("JCLStep", "CALC PAYPROC 0 3"), "(nothing)");
}

TEST_F(JclPanels, ShowADdUnderItsStepItsJobOrTheJobThatHoldsItsProcedure) {
  EXPECT_EQ(panel("JCLDDName", "PAYIN RUN WEEKLY 0 4"), R"(
   SourceFile WEEKLY.JCL
      contains
         JCLJob WEEKLY
            defines
               JCLStep RUN
                  connectsTo
                     Dataset PROD.MASTER
                     Dataset PROD.EXTRA
                  containsDd
                     Line 00006  //PAYIN DD DSN=PROD.MASTER
                  isUsedBy
                     FileDescription IN-FILE
)");
  // A JOBLIB belongs to the job and not to a step, so no step level appears, and the panel has
  // neither datasets nor files for it.
  EXPECT_EQ(panel("JCLDDName", "JOBLIB WEEKLY 0 4"), R"(
   SourceFile WEEKLY.JCL
      contains
         JCLJob WEEKLY
            containsDd
               Line 00002  //JOBLIB DD DSN=PROD.LOAD
)");

  // Once the procedure is cut off from its file, no path leads from the DD up to a member, and the
  // panel is empty. The link made next gives it a path through the job.
  EXPECT_TRUE(cs_unrel(db, model.contains, procedure.file, procedure.member));
  EXPECT_EQ(panel("JCLDDName", "PAYOUT CALC PAYPROC 0 3"), "(nothing)");
  link(job.member, model.defines, procedure.member);
  // The outline now begins with the label "contains", without a line for a source file, and the
  // procedure takes a level between the job and the step.
  EXPECT_EQ(panel("JCLDDName", "PAYOUT CALC PAYPROC 0 3"), R"(
      contains
         JCLJob WEEKLY
            defines
               JCLProcedure PAYPROC
                  defines
                     JCLStep CALC
                        connectsTo
                           DatasetAlias &NONE..X
                        containsDd
                           Line 00004  //PAYOUT DD DSN=&NONE..X
                        isUsedBy
                           FileDescription OUT-FILE
)");
}

// The DD that continues a concatenation has no useful name, so the panel has to name the DD at its
// head.
TEST_F(JclPanels, ShowALibraryByTheHeadOfItsConcatenation) {
  EXPECT_EQ(panel("Dataset", "PROD.LOAD2"), R"(
   JCLJob WEEKLY
      isReferencedBy
         JCLDDName JOBLIB
)");
  // A STEPLIB is shown twice: beneath the program that its step runs and beneath the job itself.
  EXPECT_EQ(panel("Dataset", "TEST.LOAD"), R"(
   JCLJob WEEKLY
      executes
         SourceFile PAY.CBL
            isReferencedBy
               JCLDDName STEPLIB
      references
         JCLDDName STEPLIB
)");
}

// From the dataset the path goes to its DD, to the file assigned to that DD, to the program that
// opens the file and to the job or procedure that runs the program.
TEST_F(JclPanels, FollowADatasetToTheFilesThatOpenItAndThroughAliasesWhenExtended) {
  execute_the_program();
  // PROD.EXTRA is second in its concatenation, yet it is traced through PAYIN, the head, since
  // that is the DD assigned to IN-FILE.
  const std::string in_job = R"(
   JCLJob WEEKLY
      executes
         Program PAY
            opensInput
               FileDescription IN-FILE
                  isAssignedTo
                     JCLDDName PAYIN
)";
  const std::string in_procedure = R"(
   JCLProcedure PAYPROC
      executes
         Program PAY
            opensOutput
               FileDescription OUT-FILE
                  isAssignedTo
                     JCLDDName PAYOUT
)";
  EXPECT_EQ(panel("Dataset", "PROD.EXTRA"), in_job);
  EXPECT_EQ(panel("DatasetAlias", "&NONE..X"), in_procedure);

  // This link ties a dataset that no DD names to an alias that CALC's PAYOUT does name.
  link(record(model.Dataset, "PROD.UNUSED"), model.hasUnresolved,
       record(model.DatasetAlias, "&NONE..X"));
  // A plain request does not follow the link to the alias, so nothing is found. The extended one
  // below gives exactly the panel of the alias.
  EXPECT_EQ(panel("Dataset", "PROD.UNUSED"), "(nothing)");
  EXPECT_EQ(panel({.class_name = "Dataset", .key = "PROD.UNUSED", .extended = true}), in_procedure);

  // IDLE-FILE is assigned but has no OPEN, so the outline stops at the program instead of leaving
  // the job out.
  EXPECT_EQ(panel("Dataset", "PROD.IDLE"), R"(
   JCLJob WEEKLY
      executes
         Program PAY
)");
}

TEST_F(JclPanels, ShowEachStepThatRunsOneProgramOnADatasetWithItsOwnDd) {
  execute_the_program();
  // A second DD in the same step, assigned to the same file as PAYOUT. It refers to the dataset
  // that the job's PAYOUT names.
  const dbkey extra = link(procedure.objects["CALC"], model.defines,
                           record(model.JCLDDName, "MORE CALC PAYPROC 0 3"));
  link(extra, model.references, record(model.Dataset, "PROD.SLIPS"));
  link(extra, model.assigns, pay.objects["OUT-FILE"]);
  // MORE must not appear under WEEKLY: both members run PAY and share OUT-FILE, but the DD belongs
  // to the step CALC. Under PAYPROC a PAYOUT line stands beside MORE although CALC's PAYOUT refers
  // to &NONE..X.
  EXPECT_EQ(panel("Dataset", "PROD.SLIPS"), R"(
   JCLProcedure PAYPROC
      executes
         Program PAY
            opensOutput
               FileDescription OUT-FILE
                  isAssignedTo
                     JCLDDName PAYOUT
                     JCLDDName MORE
   JCLJob WEEKLY
      executes
         Program PAY
            opensOutput
               FileDescription OUT-FILE
                  isAssignedTo
                     JCLDDName PAYOUT
)");
}

// One DD can serve files in several programs, so finding one path from the executed program must
// not end the search.
TEST_F(JclPanels, SeekEveryCallPathFromTheExecutedProgram) {
  execute_the_program();
  // RATES is already assigned to READER's RATE-FILE. Now it also serves a file of PAY itself,
  // which gives one path with a call and one without.
  link(job.objects["RUN.RATES"], model.assigns, pay.objects["LOG-FILE"]);
  EXPECT_EQ(panel("Dataset", "PROD.RATES"), R"(
   JCLJob WEEKLY
      executes
         Program PAY
            calls
               Program READER
                  opensInput
                     FileDescription RATE-FILE
                        isAssignedTo
                           JCLDDName RATES
            opensI/O
               FileDescription LOG-FILE
                  isAssignedTo
                     JCLDDName RATES
)");
}

TEST_F(JclPanels, EndTheSearchForACallPathAtProgramsThatCallEachOther) {
  // PAY calls neither of the two, so PING stands under "calls" alone.
  execute_the_program();
  // PING names PONG before PONG is stored, so the two can refer to each other.
  stored_cobol ping =
      store_program(db, {.name = "PING",
                         .files = {{"PING-FILE", "RATES"}},
                         .procedure = {open(model.opensInput, "PING-FILE"), call(0, "PONG")}});
  store_program(db, {.name = "PONG", .procedure = {call(0, "PING")}});
  // PING's file has to be assigned to the DD, or the search would have no reason to look for a
  // path from PAY to PING.
  link(job.objects["RUN.RATES"], model.assigns, ping.objects["PING-FILE"]);
  // Following the callers of PING leads to PONG and back to PING without meeting PAY. The search
  // has to notice that it has come full circle. PING is still listed, since its file does use the
  // dataset.
  EXPECT_EQ(panel("Dataset", "PROD.RATES"), R"(
   JCLJob WEEKLY
      executes
         Program PAY
            calls
               Program READER
                  opensInput
                     FileDescription RATE-FILE
                        isAssignedTo
                           JCLDDName RATES
               Program PING
                  opensInput
                     FileDescription PING-FILE
                        isAssignedTo
                           JCLDDName RATES
)");
}

TEST_F(JclPanels, NarrowAQualifiedDatasetToItsUserAndLeaveOutCics) {
  // A second job uses PROD.SLIPS, so that narrowing has something to leave out. Its file number is
  // 5, after the four members of the fixture.
  store_job(db,
            {.name = "DAILY",
             .steps = {{.name = "LIST", .program = "READER", .dds = {{"RATES", {"PROD.SLIPS"}}}}}});
  // The CICS side reaches the same dataset through a table entry, with no job, step or DD
  // involved.
  const dbkey entry =
      link(record(model.CICSTable, "FCT"), model.defines, record(model.FCTDDName, "SLIPS"));
  link(construct("1 1 1 0 9", "DATASET=SLIPS"), model.defines, entry);
  link(entry, model.references, record(model.Dataset, "PROD.SLIPS"));
  link(pay.program, model.references, entry);

  // The three blocks have no leading line break, so they can be joined in any combination. The
  // comparison adds the one break that a panel begins with.
  const std::string daily = R"(   JCLJob DAILY
      executes
         SourceFile READER.CBL
            isReferencedBy
               JCLDDName RATES
)";
  const std::string cics = R"(   FCTDDName SLIPS
      isDefinedBy
         CICSTable FCT
      isReferencedBy
         Program PAY
)";
  const std::string weekly = R"(   JCLJob WEEKLY
      executes
         SourceFile PAY.CBL
            isReferencedBy
               JCLDDName PAYOUT
)";
  // A user that is found narrows the panel to its own job, whether it is given as a job, step, DD
  // or file; OUT-FILE 2 2 is PAY's file, hence WEEKLY. PAYIN is found but does not use PROD.SLIPS,
  // so nothing remains. An unknown step or file gives nothing as well, while an unknown job or a
  // program as user merely drops the CICS part. An empty key changes nothing.
  const std::pair<dataset_user, std::string> cases[] = {
      {{"JCLJob", "DAILY 0 5"}, daily},
      {{"JCLStep", "RUN WEEKLY 0 4"}, weekly},
      {{"JCLDDName", "RATES LIST DAILY 0 5"}, daily},
      {{"FileDescription", "OUT-FILE 2 2"}, weekly},
      {{"JCLDDName", "PAYIN RUN WEEKLY 0 4"}, ""},
      {{"JCLStep", "UNKNOWN"}, ""},
      {{"FileDescription", "UNKNOWN"}, ""},
      {{"JCLJob", "UNKNOWN"}, daily + weekly},
      {{"Program", "PAY"}, daily + weekly},
      {{"JCLJob", ""}, daily + cics + weekly},
  };
  for (const auto& [user, lines] : cases) {
    EXPECT_EQ(panel({"Dataset", "PROD.SLIPS", key_form::qualified, user}),
              lines.empty() ? "(nothing)" : "\n" + lines)
        << user.class_name << " " << user.key;
  }

  const dataset_user user{"JCLJob", "DAILY 0 5"};
  // With a plain key the user is ignored, though it is the same one that narrows the qualified
  // request to DAILY.
  EXPECT_EQ(panel({"Dataset", "PROD.SLIPS", key_form::plain, user}), "\n" + daily + cics + weekly);
  EXPECT_EQ(heading({"Dataset", "PROD.SLIPS", key_form::plain, user}), "Dataset|PROD.SLIPS|");
  // The heading names the user without the numbers of its key, and only for a qualified request.
  EXPECT_EQ(heading({"Dataset", "PROD.SLIPS", key_form::qualified, user}),
            "Dataset|PROD.SLIPS|DAILY");
}

}  // namespace
}  // namespace qrx::testing
