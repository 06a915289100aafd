// The queries over the whole inventory, and how a query says that it failed.
#include "query/inventory_queries.h"

#include <tuple>

#include "engine/cs_scans.h"
#include "platform/dos/file.h"
#include "query/missing_components.h"
#include "query/object_header.h"
#include "small_inventory.h"
#include "support/kr_format.h"
#include "testing/outline_text.h"

namespace qrx::testing {
namespace {

class InventoryQueries : public small_inventory {
 protected:
  void store_unresolved_names() {
    file("TAX.CBL", "1");
    file("PAY.CBL", "2");
    const dbkey rate = record(model.UnresolvedObject, "RATE");
    const dbkey adds = construct("20 8 1 2 2", "ADD 1 TO RATE");
    link(adds, model.references, rate);
    link(adds, model.modifies, rate);
    link(construct("9 8 1 2 2", "IF RATE > BASE"), model.references, rate);
    // This key is that of the IF above, so the same construct refers to both names and is listed
    // under each.
    link(construct("9 8 1 2 2", ""), model.references, record(model.UnresolvedObject, "BASE"));
    link(construct("5 8 1 1 1", "PERFORM RATE"), model.performs, rate);
    // A program as the user of a name has no line of its own to show, and the expected outline has
    // no entry for it.
    link(record(model.Program, "PAY 2 2"), model.references, rate);
  }

  // The users differ in kind because the outline treats them differently: AUDIT shows the program
  // and not the CALL construct, and the step itself, while a procedure or source file run by that
  // step is shown with its job.
  void store_missing_components() {
    const dbkey pay = program("PAY", "1");
    const dbkey job = record(model.JCLJob, "WEEKLY 0 2");
    // link() hands back the key of its target, so step is the JCLStep and can be linked further.
    const dbkey step = link(job, model.defines, record(model.JCLStep, "RUN WEEKLY 0 2"));
    const dbkey audit = missing(model.UnqualifiedProgram, "AUDIT");
    link(construct("7 8 1 1 1", "CALL 'AUDIT'"), model.calls, audit);
    link(pay, model.calls, audit);
    link(pay, model.linksTo, audit);
    link(step, model.executes, audit);
    link(pay, model.sends, missing(model.UnqualifiedBMSMap, "MENU"));
    link(step, model.executes, missing(model.UnqualifiedJCLProcedure, "PRINT"));
    missing(model.SourceFile, "NOBODYS");

    const dbkey alias = record(model.ProgramAlias, "&PGM");
    // The step does not execute SORT directly but an alias that SORT holds as unresolved; the
    // query has to go through the alias to find WEEKLY as the user.
    link(missing(model.SourceFile, "SORT"), model.hasUnresolved, alias);
    link(step, model.executes, alias);
  }

  std::string unresolved() { return outline_text(db, query_unresolved_objects(db, {})); }
  std::string missing_ones() { return outline_text(db, query_missing_components(db, {})); }
  std::string unknown() { return outline_text(db, query_unknown_constructs(db, {})); }
};

TEST_F(InventoryQueries, FindNothingInANewRepositoryOrWithoutOne) {
  EXPECT_EQ((texts{unresolved(), missing_ones(), unknown()}), texts(3, "(nothing)"));
  db = nullptr;
  EXPECT_EQ((texts{unresolved(), missing_ones(), unknown()}), texts(3, "(nothing)"));
}

TEST_F(InventoryQueries, TellALostListFromAnEmptyOne) {
  store_missing_components();
  link(record(model.SystemInfo, unknown_class), model.are, record(model.ConstructType, "ALTER 1"));
  // Only the SystemInfo records that head the two lists are deleted. The components and the
  // construct type stay stored, so the answer must not be the "(nothing)" of a new repository.
  for (const std::string_view name : {missing_component_class, unknown_class}) {
    ASSERT_TRUE(cs_delete(db, model.SystemInfo, name));
  }
  EXPECT_EQ((texts{missing_ones(), unknown()}), texts(2, "(unreadable)"));
}

TEST_F(InventoryQueries, ListUnresolvedObjectsByFileAndRelation) {
  // An object without users gives a result with no lines, which prints as a bare newline and
  // differs from "(nothing)", the answer when no object is stored.
  record(model.UnresolvedObject, "UNUSED");
  EXPECT_EQ(unresolved(), "\n");

  store_unresolved_names();
  EXPECT_EQ(unresolved(), R"(
   SourceFile PAY.CBL
      contains
         UnresolvedObject BASE
            isReferencedBy
               Line 00009  IF RATE > BASE
         UnresolvedObject RATE
            isModifiedBy
               Line 00020  ADD 1 TO RATE
            isReferencedBy
               Line 00009  IF RATE > BASE
               Line 00020  ADD 1 TO RATE
   SourceFile TAX.CBL
      contains
         UnresolvedObject RATE
            performedFrom
               Line 00005  PERFORM RATE
)");
}

TEST_F(InventoryQueries, TellTooManyUnresolvedObjectsFromNone) {
  // The limit itself is still allowed: exactly max_index_listing objects give an empty outline,
  // and one more turns it into "(too large)".
  for (std::size_t count = 0; count < max_index_listing; ++count) {
    cs_store(db, model.UnresolvedObject, std::to_string(count));
  }
  EXPECT_EQ(unresolved(), "\n");
  record(model.UnresolvedObject, "ONE MORE");
  EXPECT_EQ(unresolved(), "(too large)");
}

TEST_F(InventoryQueries, ListMissingComponentsWithTheirUsers) {
  store_missing_components();
  // Components are sorted by name across their classes, and one that nobody uses, like NOBODYS,
  // still gets its line.
  EXPECT_EQ(missing_ones(), R"(
   Program AUDIT
      isCalledBy
         Program PAY
      isExecutedBy
         JCLStep RUN
      isLinkedToBy
         Program PAY
   BMSMap MENU
      isSentBy
         Program PAY
   SourceFile NOBODYS
   JCLProcedure PRINT
      isExecutedBy
         JCLJob WEEKLY
   SourceFile SORT
      isExecutedBy
         JCLJob WEEKLY
)");
}

TEST_F(InventoryQueries, LeaveTheStatesOfOneComponentsUsersToTheCaller) {
  store_missing_components();
  // The text in the first argument only becomes the key of the result; the component is found by
  // its database key.
  const query_outcome users =
      query_missing_component_users({db, "as asked"}, record(model.UnqualifiedBMSMap, "MENU"));
  ASSERT_TRUE(users.result);
  EXPECT_EQ(users.result->class_label, "Missing Component");
  EXPECT_EQ(users.result->key, "as asked");
  // No line is visible until the caller sets the states, so printing the outline before that step
  // would show nothing of it.
  EXPECT_EQ(visible_count(*users.result), 0);
  set_initial_line_states(db, 0, *users.result, {});
  EXPECT_EQ(outline_text(db, users), "\n   BMSMap MENU\n      isSentBy\n         Program PAY\n");

  // Key 0 means that there is no component to ask about, while a key that leads nowhere is a
  // failed read.
  EXPECT_EQ(query_missing_component_users({db, ""}, 0).status, query_status::nothing);
  EXPECT_EQ(query_missing_component_users({db, ""}, nowhere).status, query_status::unreadable);
}

TEST_F(InventoryQueries, ListUnknownAndTaggedConstructsByFile) {
  file("TAX.CBL", "1");
  file("PAY.CBL", "2");
  const kr_tree hits = kr_tinit();
  for (const auto& [type, key, text] : {std::tuple{"UNKNOWN 1", "3 8 1 1 1", "ALTER A"},
                                        {"UNKNOWN 2", "10 8 1 2 2", "ENTER B"},
                                        {"UNKNOWN 2", "9 8 1 2 2", "NOTE C"},
                                        {"UNKNOWN 8", "1 8 1 8 8", "IN NO FILE"}}) {
    const dbkey kind =
        link(record(model.SystemInfo, "UNKNOWN"), model.are, record(model.ConstructType, type));
    // The tree holds the same constructs as the type lists, so both queries can be held against
    // one outline that differs only in its label.
    kr_tstore_value(hits.get(), text,
                    tag_hit{.construct = link(kind, model.identifies, construct(key, text))});
  }
  constexpr std::string_view outline = R"(
   SourceFile PAY.CBL
      %s
         Line 00009  NOTE C
         Line 00010  ENTER B
   SourceFile TAX.CBL
      %s
         Line 00003  ALTER A
)";
  EXPECT_EQ(unknown(), formatted(outline, "contains", "contains"));
  // The construct whose file code no file was granted is damage, and not one in no file.
  EXPECT_EQ(outline_text(db, query_tagged_sources(repository.session(), hits.get())),
            formatted(outline, "hasTaggedSourceAt", "hasTaggedSourceAt") + "(incomplete)\n");
}

// A construct's key names the code of its file, which the database promises: a code that leads
// to no file is a record lost, and so is a file that its name does not find.
TEST_F(InventoryQueries, TakeAConstructsLostFileForDamage) {
  store_unresolved_names();
  const std::string sound = unresolved();
  ASSERT_EQ(sound.find("incomplete"), std::string::npos);
  const dbkey rate = cs_find(db, model.UnresolvedObject, "RATE");
  // The code 8 belongs to no file. The sound part of the outline must come through unchanged, with
  // only the mark added at its end.
  link(construct("5 8 1 8 8", "IN NO FILE"), model.references, rate);
  EXPECT_EQ(unresolved(), sound + "(incomplete)\n");
}

TEST_F(InventoryQueries, MakeAHeaderThatSaysWhatAndWhereAComponentIs) {
  program("PAY", "1");
  file("SET.BMS", "2");
  record(model.BMSMap, "MENU 0 2");
  construct("5 8 1 1 1", "EXIT");
  missing(model.SourceFile, "BOOK");
  missing(model.UnqualifiedProgram, "AUDIT");

  using enum key_form;
  // Each case gives a class, a key and a form, then the expected class, key and extra text. A
  // stored component wins over the class asked for: PAY turns from UnqualifiedProgram into
  // Program, AUDIT into a missing one. Keys are cut at the first blank, but a literal keeps its
  // blanks. Numbers in the key lead to the file, as the 2 in "MENU 0 2" does to SET.BMS.
  const std::tuple<const char*, const char*, key_form, const char*> cases[] = {
      {"UnqualifiedProgram", "PAY 1 1", plain, "Program|PAY|"},
      {"Program", "AUDIT 4 4", plain, "Missing Component|AUDIT|"},
      {"SourceFile", "book", plain, "Missing Component|BOOK|"},
      {"NoSuchClass", "AUDIT", plain, "NoSuchClass|AUDIT|"},
      {"Literal", "'NET PAY'", plain, "Literal|'NET PAY'|"},
      {"Construct", "5 8 1 1 1", plain, "Construct|5|PAY.CBL"},
      {"Construct", "5 8 1 1 1", qualified, "Construct|5|"},
      {"Dataset", "PROD.IN", qualified, "Dataset|PROD.IN|WEEKLY"},
      {"Dataset", "PROD.IN", plain, "Dataset|PROD.IN|"},
      {"DataField", "SUM 0 1 9", qualified, "DataField|SUM|PAY.CBL"},
      {"BMSMap", "MENU 0 2", qualified, "BMSMap|MENU|SET.BMS"},
  };
  for (const auto& [type, key, form, expected] : cases) {
    // The owner " WEEKLY 0 3" is passed in each case, but only the qualified Dataset shows it, cut
    // down to WEEKLY.
    const owned_result header = make_object_header(db, type, key, " WEEKLY 0 3", form).result;
    ASSERT_TRUE(header) << key;
    EXPECT_EQ(header->class_label + "|" + header->key + "|" + header->extra_text, expected);
    EXPECT_EQ(line_count(*header), 0);
  }
}

TEST_F(InventoryQueries, OwnUpToEveryReadThatFailsAndLeaveNothingBehind) {
  store_unresolved_names();
  store_missing_components();
  // Without buffers the queries have to go to the file for their data, so there are reads to fail.
  // The repository is closed after the setting is made, and db is fetched again because the old
  // handle ends with the close.
  const scoped_variable no_cache("BUFFERCOUNT", "0");
  repository.close();
  db = repository.db();

  for (const auto query : {query_unresolved_objects, query_missing_components}) {
    ASSERT_FALSE(query(db, {}).incomplete);
    const std::size_t blocks = kr_objects_in_use();
    // Each round fails one read, the first, then the second and so on. A query of 12 reads is run
    // 13 times: in the last round the count never reaches 13, no fault strikes, and the loop ends.
    int failing = 1;
    for (;; ++failing) {
      int reads = 0;
      dos::set_transfer_fault([&](dos::transfer) { return ++reads == failing; });
      const query_outcome outcome = query(db, {});
      // The fault is taken away before the outcome is checked, because its function refers to the
      // counter of this round.
      dos::set_transfer_fault({});
      if (reads < failing) break;
      ASSERT_TRUE(outcome.incomplete) << "read " << failing;
      // A failed read may still leave a partial result, which counts as found but incomplete; with
      // no result at all the status has to be unreadable.
      ASSERT_EQ(outcome.status, outcome.result ? query_status::found : query_status::unreadable);
    }
    // This guards against a loop that ends at once because hardly any read took place, which would
    // prove nothing.
    EXPECT_GT(failing, 10);
    EXPECT_EQ(kr_objects_in_use(), blocks);
  }
}

}  // namespace
}  // namespace qrx::testing
