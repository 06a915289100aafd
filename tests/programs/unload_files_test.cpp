// What the unload does with any file: its lines, its stored copy, faults and interruptions.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>

#include "engine/cs_links.h"
#include "loader/options.h"
#include "maintenance_fixture.h"
#include "platform/dos/file.h"
#include "portfolio/cobol.h"
#include "programs/extract/extract.h"
#include "programs/unload/handlers.h"
#include "programs/unload/records.h"
#include "programs/unload/shared_objects.h"
#include "qrxsample/payroll.h"
#include "repository/admin_records.h"
#include "repository/component_data.h"
#include "repository/components.h"
#include "testing/raw_database.h"

namespace qrx::testing {
namespace {

using namespace portfolio;
using ::testing::AllOf;
using ::testing::AnyOf;
using ::testing::Contains;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

class UnloadFiles : public maintenance_test {
 protected:
  void set_line_count(std::string_view name, std::uint16_t count) {
    ASSERT_NE(cs_modify(db(), cs_find(db(), model.SourceFile, name), encode_counter(count)), 0U);
  }

  // Empties the record's slot behind the engine's back. Its partners keep their links to it, and
  // reading it then fails without a fault: whether they are still referenced can't be told.
  void forget_record(dbkey record) {
    repository.close();
    const raw::database files = raw::read_database("REPOS");
    const raw::page* page = raw::page_of(files, record);
    ASSERT_NE(page, nullptr);
    const std::size_t slot = record - page->base;
    ASSERT_LT(slot + 1, page->count);  // the last slot is never empty
    std::fstream area("REPOS.mdb", std::ios::in | std::ios::out | std::ios::binary);
    area.seekp(static_cast<std::streamoff>(page->file_offset + files.page_size - 6 - 2 * slot));
    area.write("\0\0", 2);
    ASSERT_TRUE(area.good());
  }

  void keep_database() { copy_database("REPOS.mdb", "kept"); }
  void restore_database() { copy_database("kept", "REPOS.mdb"); }

  // Unloads in another process, which SIGTERM reaches at that transfer. False if it finishes first.
  bool interrupt_unload(std::string_view name, int transfer) {
    repository.close();
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
      dos::set_transfer_fault([&](dos::transfer kind) {
        if (kind == dos::transfer::write && --transfer == 0) std::raise(SIGTERM);
        return false;
      });
      loader_options.repository_name = "TDX";
      unload_source_file(name);
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status != 0;
  }

 private:
  // A journal belongs to the files beside it, so one that a failed unload left open goes: the
  // copy of a closed database needs none.
  void copy_database(const char* from, const char* to) {
    repository.close();
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove("REPOS.mdj");
  }
};

TEST_F(UnloadFiles, TextLeavesExactlyWhatWasThereBefore) {
  for (const char* file_type : {"TEXT", "CICS"}) {
    const lines empty = inventory();
    store_text("A.TXT", {"one", "two", "three"}, file_type);
    const lines with_a = inventory();
    store_text("B.TXT", {"one", "four"}, file_type);
    unload("B.TXT");
    EXPECT_EQ(inventory(), with_a);
    unload("A.TXT");
    EXPECT_EQ(inventory(), empty);
  }
}

const lines sample_files = {"EMPREC.CPY",  "PAYSLIP.CPY", "OLDRATES.CPY", "PAYSET.BMS",
                            "OLDSET.BMS",  "TAXCALC.CBL", "PAYCALC.CBL",  "PAYINQ.CBL",
                            "PAYPROC.PRC", "YEAREND.PRC", "PAYWEEK.JCL"};

lines mentioning(const lines& all, std::string_view name) {
  lines found;
  std::ranges::copy_if(all, std::back_inserter(found),
                       [&](const std::string& line) { return line.find(name) != line.npos; });
  return found;
}

// Stored order, reversed, and shuffled.
TEST_F(UnloadFiles, TheWholeSampleGoesInAnyOrder) {
  const lines empty = inventory();
  for (const unsigned seed : {0U, 1U, 7U, 42U, 2024U, 65535U}) {
    lines files = sample_files;
    if (seed == 1) std::ranges::reverse(files);
    if (seed > 1) std::ranges::shuffle(files, std::mt19937(seed));
    SCOPED_TRACE("seed " + std::to_string(seed));
    store_payroll(db());
    for (const std::string& file : files) unload(file);
    EXPECT_THAT(added_since(empty), IsEmpty());
    EXPECT_THAT(removed_since(empty), IsEmpty());
  }
}

TEST_F(UnloadFiles, ACopybookLeavesTheFileOfAProgramThatStaysLoaded) {
  const lines empty = inventory();
  store_payroll(db());
  const lines before = inventory();
  unload("EMPREC.CPY");
  EXPECT_THAT(mentioning(removed_since(before), "FileDescription EMPLOYEE-FILE"),
              ElementsAre("FileDescription EMPLOYEE-FILE 7 7 -hasRecord-> "
                          "DataField EMPLOYEE-RECORD 0 7 1"));
  EXPECT_THAT(mentioning(added_since(before), "EMPLOYEE-FILE"), IsEmpty());

  // Loaded again, the copybook is whole; the program's copy of its record comes with the
  // program's own next load.
  store_copybook(db(), employee_copybook());
  EXPECT_FALSE(is_missing_component(db(), cs_find(db(), model.SourceFile, "EMPREC.CPY")));
  for (const std::string& file : sample_files) unload(file);
  EXPECT_EQ(inventory(), empty);
}

// The copybook is included by two programs that stay. Whatever the file is loaded as, its unload
// leaves the placeholder that stood there. A program file holds a program, a PSB file names one.
TEST_F(UnloadFiles, AFileLoadedWhereAPlaceholderStoodLeavesItAgain) {
  store_payroll(db());
  unload("EMPREC.CPY");
  const lines placeholder = inventory();
  for (const std::string file_type :
       {"TEXT", "JCL", "BMS", "MFS", "PSB", "DBD", "DB2", "CICS", "COBOL", "COPY"}) {
    SCOPED_TRACE(file_type);
    const dbkey file = cs_find(db(), model.SourceFile, "EMPREC.CPY");
    const dbkey construct = store_text("EMPREC.CPY", {"01 EMPLOYEE-RECORD."}, file_type)[0];
    ASSERT_FALSE(is_missing_component(db(), file));
    if (file_type == "COBOL") {
      const dbkey program = record(model.Program, "EMPREC 99 99");
      relate(file, model.contains, program);
      relate(program, model.isGranted, record(model.ProgramCode, "99"));
      relate(program, model.hasNext, construct);
    }
    if (file_type == "PSB") relate(file, model.hasPSB, record(model.UnqualifiedProgram, "EMPPSB"));
    unload("EMPREC.CPY");
    EXPECT_THAT(removed_since(placeholder), IsEmpty());
    EXPECT_THAT(added_since(placeholder), IsEmpty());
  }
}

TEST_F(UnloadFiles, WhatIsNotLoadedStays) {
  store_text("A.TXT", {"one"});
  relate(missing_component_mark(db()), model.are, record(model.SourceFile, "GONE"));
  const lines before = inventory();
  unload("B.TXT", {200});
  unload("GONE", {207, 215});
  EXPECT_EQ(inventory(), before);
}

TEST_F(UnloadFiles, TheLoaderOfTheFilesTypeMustMatchExactly) {
  store_text("A.TXT", {"one"});
  store_text("A.ASM", {"one"}, "ASSEMBLER");
  const repository_session* session = repository.session();
  EXPECT_TRUE(file_runs_with_loader(session, "A.TXT", "QRXTXT"));
  EXPECT_FALSE(file_runs_with_loader(session, "A.TXT", "qrxtxt"));
  EXPECT_FALSE(file_runs_with_loader(session, "A.TXT", "QRXCOB"));
  for (const char* name : {"A.ASM", "B.TXT"}) {
    EXPECT_FALSE(file_runs_with_loader(session, name, "")) << name;
  }
  EXPECT_FALSE(file_runs_with_loader(nullptr, "A.TXT", "QRXTXT"));
}

TEST_F(UnloadFiles, ATypeWithoutLoaderKeepsItsConstructsWithAWarning) {
  store_text("A.ASM", {"one"}, "ASSEMBLER");
  unload("A.ASM", {207});
  EXPECT_THAT(inventory(), AllOf(Contains(HasSubstr("Construct 1 8 1 0 1")),
                                 Each(Not(HasSubstr("LineNo"))), Each(Not(HasSubstr("A.ASM")))));
}

// A count that is too low is what 65,536 more lines give.
TEST_F(UnloadFiles, AllLinesGoWhateverTheirCountSays) {
  const lines empty = inventory();
  const std::pair<std::uint16_t, std::vector<int>> cases[] = {
      {0, {}}, {3, {}}, {25, {}}, {27, {205, 205}}};
  for (const auto& [count, messages] : cases) {
    store_text("A.TXT", lines(25, "text"));
    set_line_count("A.TXT", count);
    unload("A.TXT", messages);
    EXPECT_EQ(inventory(), empty) << count;
  }
}

TEST_F(UnloadFiles, AnUnfinishedLoadLosesItsUnchainedConstructs) {
  const lines empty = inventory();
  const auto constructs = store_text("A.TXT", {"one", "two", "three"});
  cs_unrel(db(), model.hasNext, constructs[0], constructs[1]);
  set_line_count("A.TXT", 0);
  unload("A.TXT");
  EXPECT_EQ(inventory(), empty);
}

TEST_F(UnloadFiles, AChainThatRunsInACircleEnds) {
  const lines empty = inventory();
  auto constructs = store_text("A.TXT", {"one", "two"});
  relate(constructs[1], model.hasNext, constructs[0]);
  constructs = store_text("B.TXT", {"one", "two"});
  relate(constructs[1], model.hasNext, cs_find(db(), model.SourceFile, "B.TXT"));
  unload("A.TXT");
  unload("B.TXT");
  EXPECT_EQ(inventory(), empty);
}

TEST_F(UnloadFiles, OnlyTheStoredCopyOfExactlyThatNameIsRemoved) {
  for (const char* path : {"SOURCE/A.TXT", "SOURCE/B.TXT", "SOURCE/DIR/kept", "B.TXT"}) {
    write_file(path, "text");
  }
  for (const char* name : {"A.TXT", "*.TXT", "DIR"}) {
    store_text(name, {"one"});
    unload(name);
  }
  std::string nowhere;
  ASSERT_TRUE(
      global_parameter_op(repository.session(), admin_action::change, "SOURCEPATH", nowhere));
  store_text("B.TXT", {"one"});
  unload("B.TXT");

  EXPECT_FALSE(std::filesystem::exists("SOURCE/A.TXT"));
  for (const char* path : {"SOURCE/B.TXT", "SOURCE/DIR/kept", "B.TXT"}) {
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
  }
}

// A literal whose other users can't be read is kept, and no longer linked to what goes. So is a DB2
// name, but a file's own link to it stays then: a classified file stays, which shows its links.
TEST_F(UnloadFiles, WhatMayStillBeUsedIsKept) {
  const dbkey program = record(model.Program, "PAY 1 1");
  const dbkey literal = record(model.Literal, "'X'");
  source ddl = begin_source(db(), "PAY.DDL", "DB2");
  add_construct(ddl, "SQL", "SQL");
  const dbkey file = finish_source(ddl);
  const dbkey table = record(model.UnqualifiedDB2Table, "T");
  relate(record(model.SystemInfo, "OWN"), model.are, file);
  relate(program, model.references, literal);
  relate(file, model.references, table);
  const dbkey user = record(model.Construct, "9 8 1 2 2");
  for (const dbkey used : {literal, table}) relate(user, model.references, used);
  record(model.Construct, "9 9 1 2 2");  // so that the user's slot is not the last
  forget_record(user);

  unload_context context{.db = db()};
  unload_literals(context, refer_to(context, program), model.references);
  EXPECT_THAT(keys_of(program, model.references), IsEmpty());
  EXPECT_EQ(unload_loaded_file(repository.session(), "PAY.DDL"), file_outcome::done);
  EXPECT_THAT(take_messages(), Contains(215));
  EXPECT_THAT(keys_of(file, model.references), ElementsAre("T"));
  for (const dbkey kept : {literal, table}) EXPECT_TRUE(read_record_key(db(), kept)) << kept;
}

TEST_F(UnloadFiles, AReferenceDoesNotReachTheRecordThatReusesItsDbkey) {
  unload_context context{.db = db()};
  const record_ref first = refer_to(context, record(model.Literal, "A"));
  delete_object(context, first, "Literal");
  const record_ref second = refer_to(context, record(model.Literal, "A"));
  ASSERT_EQ(second.key, first.key);

  delete_object(context, first, "Literal");
  EXPECT_EQ(key_of(context, first), "");
  EXPECT_EQ(key_of(context, second), "A");
  EXPECT_THAT(take_messages(), IsEmpty());
}

TEST_F(UnloadFiles, AFaultStopsTheWorkAtOnce) {
  store_payroll(db());
  write_file("SOURCE/PAYCALC.CBL", "text");
  keep_database();
  for (int failing = 1;; failing += 1 + failing / 8) {
    restore_database();
    repository_session* session = repository.session();
    int transfers = 0;
    dos::set_transfer_fault([&](dos::transfer /*kind*/) { return ++transfers >= failing; });
    const file_outcome outcome = unload_loaded_file(session, "PAYCALC.CBL");
    dos::set_transfer_fault({});
    if (transfers < failing) break;
    EXPECT_LE(take_messages().size(), 3U) << failing;
    // The last transfers only look for the stored copy.
    if (outcome == file_outcome::done) continue;
    EXPECT_TRUE(std::filesystem::exists("SOURCE/PAYCALC.CBL")) << failing;
  }
}

TEST_F(UnloadFiles, ASecondUnloadFinishesAnInterruptedOne) {
  store_payroll(db());
  store_text("A.TXT", lines(15, "text"));
  // So that it stays as a missing component.
  relate(cs_find(db(), model.Program, "PAYCALC 7 7"), model.includes,
         cs_find(db(), model.SourceFile, "A.TXT"));
  keep_database();
  for (const char* name : {"A.TXT", "PAYCALC.CBL", "EMPREC.CPY"}) {
    restore_database();
    int writes = 0;
    dos::set_transfer_fault([&](dos::transfer kind) {
      writes += kind == dos::transfer::write ? 1 : 0;
      return false;
    });
    unload(name);
    dos::set_transfer_fault({});
    const lines expected = inventory();
    // Here and there, and at each of the last writes, where the file's own records go.
    for (int transfer = 1; restore_database(), interrupt_unload(name, transfer);
         transfer = std::max(transfer + 1, std::min(transfer + 1 + transfer / 2, writes - 40))) {
      SCOPED_TRACE(std::string(name) + " at write " + std::to_string(transfer));
      EXPECT_EQ(unload_loaded_file(repository.session(), name), file_outcome::done);
      EXPECT_THAT(take_messages(), Each(AnyOf(200, 207, 215)));
      EXPECT_THAT(removed_since(expected), IsEmpty());
      // A name may be orphaned between the delete of its last user and its own.
      EXPECT_THAT(added_since(expected), Each(HasSubstr("Unqualified")));
    }
  }
}

using Extract = maintenance_test;

TEST_F(Extract, KnowsAFileByItsFirstComponentOrItsConstructs) {
  const dbkey bare = record(model.SourceFile, "BARE");
  EXPECT_FALSE(has_known_content(db(), bare));
  relate(bare, model.contains, record(model.Literal, "A"));
  relate(bare, model.contains, record(model.DB2View, "V"));
  EXPECT_FALSE(has_known_content(db(), bare));

  const dbkey view = record(model.SourceFile, "VIEW");
  relate(view, model.contains, record(model.DB2View, "V"));
  EXPECT_TRUE(has_known_content(db(), view));
  store_text("A.TXT", {"one"});
  EXPECT_TRUE(has_known_content(db(), cs_find(db(), model.SourceFile, "A.TXT")));
}

}  // namespace
}  // namespace qrx::testing
