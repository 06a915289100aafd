// The link file: what the unload writes into it, and what the relink makes of it.
#include "programs/relink/relink.h"

#include <filesystem>

#include "maintenance_fixture.h"
#include "platform/dos/file.h"
#include "portfolio/cobol.h"
#include "programs/common/link_file.h"
#include "programs/relink/data_names.h"
#include "programs/relink/deletion_list.h"

namespace qrx::testing {
namespace {

using namespace portfolio;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Takes tags through a full round: unload into a link file, store the file again, relink. The link
// files lie where the tests read and write them by their bare names.
class Relink : public maintenance_test {
 protected:
  // An empty list makes a tag that collects nothing, whose dbkey can still be written into a link
  // file by hand.
  dbkey tag(std::string_view name, std::initializer_list<dbkey> constructs) {
    const dbkey made = record(model.Tag, name);
    for (const dbkey construct : constructs) relate(made, model.hasCollection, construct);
    return made;
  }

  // Unlike unload of the base class, this passes a work directory, so the tags are saved in the
  // link file that relink reads.
  void unload_with_tags(std::string_view name) {
    EXPECT_EQ(unload_loaded_file(repository.session(), name, ""), file_outcome::done);
    EXPECT_THAT(take_messages(), IsEmpty());
  }

  // Reading the messages also clears them, so each call checks just its own.
  void relink(std::string_view name, relink_result result, const std::vector<int>& messages = {}) {
    EXPECT_EQ(relink_member(db(), name, ""), result);
    EXPECT_EQ(take_messages(), messages);
    const auto exists = [&](const char* extension) {
      return std::filesystem::exists(work_file_path("", name, extension));
    };
    // The link file goes only when the relink is done; a waiting or stopped one must keep it, as
    // it holds the only copy of the saved tags. The two other work files must not stay behind in
    // either case.
    EXPECT_EQ(exists("XTR"), result != relink_result::done);
    EXPECT_FALSE(exists("DEL") || exists("ERR"));
  }

  // The numbers of the lines that have the tag.
  std::vector<int> lines_tagged(dbkey collection) {
    std::vector<int> numbers;
    for (const std::string& key : keys_of(collection, model.hasCollection)) {
      numbers.push_back(leading_number(key));
    }
    return numbers;
  }
};

// The given statements stand in FIRST, while SECOND has its own MOVE A TO B. So one text can occur
// in both paragraphs, and only the anchor before it tells them apart.
program payroll(std::vector<statement> first_paragraph) {
  first_paragraph.insert(first_paragraph.begin(), paragraph("FIRST"));
  first_paragraph.insert(first_paragraph.end(), {paragraph("SECOND"), move(0, "A", "B")});
  return {.name = "PAY", .data = {{1, "REC"}, {5, "A"}, {5, "B"}}, .procedure = first_paragraph};
}

TEST_F(Relink, TheLinkFileHasAnchorsAndCollectionsAfterEarlierBlocks) {
  const stored_cobol pay = store_program(db(), payroll({move(0, "B", "A")}));
  const auto& at = pay.constructs;
  const dbkey red = tag("RED", {at.at("01 REC."), at.at("05 A."), at.at("MOVE B TO A")});
  const dbkey blue = tag("BLUE", {at.at("01 REC."), at.at("MOVE A TO B")});
  // PAY.CPY and PAY.CBL share this link file, since the extension is replaced, so an unload must
  // add its block after those already there.
  write_file("PAY.XTR", "SourceFile PAY.CPY 0 0 0\r\n");
  unload_with_tags("PAY.CBL");
  // The number before a text counts its two quotes as well: 05 A. has 5 characters and gives 7.
  // Lines ending in 0 0 0 are headers and anchors; a construct with two tags gets a line for each,
  // as 01 REC. does for red and blue.
  EXPECT_EQ(read_file("PAY.XTR"), formatted("SourceFile PAY.CPY 0 0 0\r\n"
                                            "SourceFile PAY.CBL 0 0 0\r\n"
                                            "DATA_ITEM 9\"01 REC.\" 0 0 0\r\n"
                                            "DATA_ITEM 9\"01 REC.\" isCollectedBy  1 %d\r\n"
                                            "DATA_ITEM 9\"01 REC.\" isCollectedBy  1 %d\r\n"
                                            "DATA_ITEM 7\"05 A.\" isCollectedBy  1 %d\r\n"
                                            "PROCEDURE_H 21\"PROCEDURE DIVISION.\" 0 0 0\r\n"
                                            "PARA_SECT_H 8\"FIRST.\" 0 0 0\r\n"
                                            "MOVE 13\"MOVE B TO A\" isCollectedBy  1 %d\r\n"
                                            "PARA_SECT_H 9\"SECOND.\" 0 0 0\r\n"
                                            "DELETEDTYPE 13\"MOVE A TO B\" isCollectedBy  1 %d\r\n",
                                            red, blue, red, red, blue));
}

// The tags are saved before anything is deleted, so a failure to save them leaves the database as
// it was.
TEST_F(Relink, NothingIsUnloadedWhenTheTagsCannotBeSaved) {
  tag("RED", {store_text("A.TXT", {"one"})[0]});
  const lines before = inventory();
  EXPECT_EQ(unload_loaded_file(repository.session(), "A.TXT", "NOWHERE"), file_outcome::failed);
  EXPECT_THAT(take_messages(), ElementsAre(633));

  // The earlier block belongs to another file, A.OLD, and must come through the failed write
  // unchanged.
  write_file("A.XTR", "SourceFile A.OLD 0 0 0\r\n");
  dos::set_transfer_fault([](dos::transfer kind) { return kind == dos::transfer::write; });
  EXPECT_EQ(unload_loaded_file(repository.session(), "A.TXT", ""), file_outcome::failed);
  // Taken off at once, or later writes would fail too.
  dos::set_transfer_fault({});
  EXPECT_THAT(take_messages(), ElementsAre(217));
  EXPECT_EQ(read_file("A.XTR"), "SourceFile A.OLD 0 0 0\r\n");
  EXPECT_EQ(inventory(), before);
}

TEST_F(Relink, TagsReturnBetweenTheirAnchorsOnly) {
  program old = payroll({move(0, "B", "A"), move(0, "A", "B")});
  old.procedure.insert(old.procedure.begin(), stop_run());
  const auto at = store_program(db(), old).constructs;
  const dbkey kept = tag("KEPT", {at.at("PROGRAM-ID. PAY."), at.at("05 B."), at.at("STOP RUN."),
                                  at.at("MOVE B TO A"), at.at("SECOND.")});
  // MOVE A TO B stands in both paragraphs of the old program; the tag is on the one in FIRST.
  const dbkey lost = tag("LOST", {at.at("MOVE A TO B")});
  unload_with_tags("PAY.CBL");

  program changed = payroll({move(0, "1", "A"), move(0, "B", "A")});
  changed.data.insert(changed.data.begin(), {{1, "NEW"}, {5, "B"}});
  changed.procedure.insert(changed.procedure.begin(), stop_run());
  store_program(db(), changed);
  relink("PAY.CBL", relink_result::done, {216});
  EXPECT_THAT(lines_tagged(kept), ElementsAre(1, 6, 8, 11, 12));
  EXPECT_THAT(lines_tagged(lost), IsEmpty());
}

TEST_F(Relink, AnAnchorThatIsGoneLeavesItsTagsOver) {
  store_text("A.TXT", {"one"});
  const dbkey red = tag("RED", {});
  // Message 216 reports the tag left over. The number before it depends on the type of the missing
  // anchor; TEXT has none of its own.
  const std::pair<const char*, std::vector<int>> cases[] = {{"DATA_ITEM", {211, 216}},
                                                            {"PARA_SECT_H", {207, 216}},
                                                            {"PROCEDURE_H", {212, 216}},
                                                            {"TEXT", {216}}};
  for (const auto& [type, messages] : cases) {
    // The text "one" is in the file, but its line follows an anchor that is not, so it must not be
    // matched. Each relink that is done removes the link file, hence a new one for each case.
    write_file("A.XTR", header_line("A.TXT") + anchor_line(type, "01 X.") +
                            collection_line("TEXT", "one", red));
    relink("A.TXT", relink_result::done, messages);
  }
}

TEST_F(Relink, ATagSavedTwiceGoesToTheFirstTwoOfItsTextOnceEach) {
  // The texts hold quotes, a line break and the very ending of an anchor line, so only the saved
  // length can tell where a text stops.
  const lines texts = {"say \"x\" 0 0 0", "a\nb", "say \"x\" 0 0 0", "say \"x\" 0 0 0"};
  const auto constructs = store_text("MY NOTES.TXT", texts);
  const dbkey twice = tag("TWICE", {constructs[0], constructs[1], constructs[3]});
  const dbkey once = tag("ONCE", {constructs[2]});
  unload_with_tags("MY NOTES.TXT");
  store_text("MY NOTES.TXT", texts);
  const std::string saved = read_file("MY NOTES.XTR");
  for (int run = 0; run < 2; ++run) {
    write_file("MY NOTES.XTR", saved);
    relink("MY NOTES.TXT", relink_result::done);
    EXPECT_THAT(lines_tagged(twice), ElementsAre(1, 2, 3));
    EXPECT_THAT(lines_tagged(once), ElementsAre(1));
  }
}

TEST_F(Relink, TheLinkFileWaitsUntilAllItsFilesAreLoadedAgain) {
  const copybook book{"PAY", {{1, "SLIP"}}};
  const program user{.name = "PAY", .procedure = {stop_run()}};
  const dbkey red = tag("RED", {store_copybook(db(), book).constructs.at("01 SLIP."),
                                store_program(db(), user).constructs.at("STOP RUN.")});
  // OTHER stays loaded and copies the book, so PAY.CPY is still referred to after its unload. That
  // must not pass for the file being loaded.
  store_program(db(), {.name = "OTHER", .data = {copy_data(book)}});
  unload_with_tags("PAY.CPY");
  unload_with_tags("PAY.CBL");
  relink("PAY.CPY", relink_result::waiting, {219});

  store_program(db(), user);
  // The tags of PAY.CBL return now, though the shared link file has to wait for PAY.CPY.
  relink("PAY.CBL", relink_result::waiting, {219});
  EXPECT_THAT(lines_tagged(red), ElementsAre(3));
  store_copybook(db(), book);
  relink("PAY.CPY", relink_result::done);
  EXPECT_THAT(lines_tagged(red), ElementsAre(3, 1));
}

TEST_F(Relink, ADamagedLinkFileChangesNothingAndStays) {
  store_text("A.TXT", {"one"});
  // The sound part would tag a line if it were acted on, so an unchanged inventory shows that the
  // whole file is checked before the first change. RED is made here, before the inventory is
  // taken.
  const std::string sound = header_line("A.TXT") + collection_line("TEXT", "one", tag("RED", {}));
  const lines before = inventory();
  // For "one" the right length is 5: 99, 4, -5 and 1 are all refused, as are lines cut short, a
  // dbkey too large for 32 bits and a header without a name. The last two put a bad link ahead of
  // the sound part.
  for (const std::string& content :
       {sound + "TEXT 99\"one\" 0 0 0\r\n", sound + "TEXT 4\"one\" 0 0 0\r\n",
        sound + "TEXT -5\"one\" 0 0 0\r\n", sound + "TEXT 1\" 0 0 0\r\n", sound + "TEXT 5\"one\" 0",
        sound + "TEXT 5\"one\" isCollectedBy  1 99999999999\r\n", sound + "TEXT",
        sound + "SourceFile 0 0 0\r\n", "Program A hasValue 1 5\r\n" + sound,
        "DataField A performs 1 5\r\n" + sound}) {
    SCOPED_TRACE(content);
    write_file("A.XTR", content);
    relink("A.TXT", relink_result::stopped, {183, 219});
  }
  EXPECT_EQ(inventory(), before);
}

TEST_F(Relink, ASavedDbkeyOfAnotherRecordIsPassedOver) {
  const dbkey construct = store_text("A.TXT", {"one"})[0];
  const dbkey deleted = tag("DELETED", {});
  ASSERT_TRUE(cs_deletepos(db(), deleted));
  const lines before = inventory();
  const dbkey file = cs_find(db(), model.SourceFile, "A.TXT");
  // A deleted tag, a record of the wrong type and numbers that are no tag here: a saved dbkey may
  // have gone stale since the unload, so it is checked before it is linked.
  for (const dbkey saved : {deleted, file, dbkey{1}, dbkey{2'000'000'000}, dbkey{4'000'000'000}}) {
    write_file("A.XTR", formatted("DataField X isReferencedBy 1 %d\r\n"
                                  "SourceFile A.TXT isIncludedBy 0 %d\r\n",
                                  saved, saved) +
                            header_line("A.TXT") + collection_line("TEXT", "one", saved) +
                            collection_line("TEXT", "one", construct));
    // One message for each of the four links, the last of which names a construct where a tag
    // belongs. Such links do not stop the relink, so the link file is still removed.
    relink("A.TXT", relink_result::done, {218, 218, 218, 218});
  }
  EXPECT_EQ(inventory(), before);
}

TEST_F(Relink, FieldLinksGoToTheQualifiedNameOrToAnUnresolvedObject) {
  const stored_cobol user = store_program(db(), {.name = "USER", .procedure = {stop_run()}});
  // RATE occurs in two groups, so the bare name would not do; RATE|NEW picks the second.
  store_copybook(db(), {"REC", {{1, "OLD"}, {5, "RATE"}, {1, "NEW"}, {5, "RATE"}}});
  const dbkey statement = user.constructs.at("STOP RUN.");
  // NONE.CPY does not exist and draws message 200. The line for RATE|NEW is there twice but must
  // give one link. No group GONE exists, so that reference goes to an unresolved object instead of
  // being lost.
  write_file("REC.XTR", formatted("SourceFile REC.CPY isIncludedBy 0 %d\r\n"
                                  "SourceFile NONE.CPY isIncludedBy 0 %d\r\n"
                                  "DataField RATE|NEW isModifiedBy 1 %d\r\n"
                                  "DataField RATE|NEW isModifiedBy 1 %d\r\n"
                                  "DataField RATE|GONE isReferencedBy 1 %d\r\n",
                                  user.program, user.program, statement, statement, user.program));
  const lines before = inventory();
  relink("REC.CPY", relink_result::done, {200});
  EXPECT_THAT(added_since(before),
              UnorderedElementsAre("SourceFile REC.CPY -isIncludedBy-> Program USER 1 1",
                                   "Construct 3 8 1 1 1 -modifies-> DataField RATE 1 0 2",
                                   "UnresolvedObject RATE GONE",
                                   "Program USER 1 1 -references-> UnresolvedObject RATE GONE"));

  // This construct is a bare record with no links to a program. Its type is right, yet the relink
  // stops and keeps the link file instead of passing over it.
  write_file("REC.XTR", formatted("DataField RATE|NEW isModifiedBy 1 %d\r\n",
                                  record(model.Construct, "1 1 1 0 77")));
  relink("REC.CPY", relink_result::stopped, {207, 219});
}

TEST_F(Relink, GroupsThatContainEachOtherHaveNoQualifiedName) {
  const auto fields = store_copybook(db(), {"REC", {{1, "TOP"}, {5, "LOW"}}}).objects;
  EXPECT_EQ(qualified_data_name(db(), fields.at("LOW"), "LOW"), "LOW|TOP");
  // Closes a circle, LOW in TOP and TOP in LOW. A walk up the groups would not end by itself, so
  // the search has to give up with 0 and message 185.
  relate(fields.at("TOP"), model.isMemberOf, fields.at("LOW"));
  EXPECT_EQ(find_qualified_data_field(db(), "LOW|TOP"), 0U);
  EXPECT_THAT(take_messages(), ElementsAre(185));
}

TEST_F(Relink, TheReportNamesEachVanishedFieldAndMemberOnce) {
  const dbkey member = record(model.SourceFile, "MY PAY.V2.CBL");
  std::optional<deletion_list> deletions = begin_deletion_list("", "REC.CPY");
  ASSERT_TRUE(deletions);
  // A|REC is noted twice but gets one row, and the member's name stands only in its first row.
  for (const char* field : {"A|REC", "A|REC", "B"}) {
    note_deletion(*deletions, {"MY PAY.V2.CBL", field}, member);
  }
  // The name in the last line loses only its final extension: MY PAY.V2.CBL becomes MY PAY.V2,
  // with its space and first dot kept.
  EXPECT_EQ(deletion_report(db(), *deletions),
            "Warning: Following programs REFERENCE  datafield that no longer exist\n\n"
            "SourceFile             Data Field\n"
            "---------------------------------------------------\n"
            "MY PAY.V2.CBL          A|REC\n"
            "                       B\n\n\n"
            "WARNING: Program MY PAY.V2 has been impacted\n");
}

}  // namespace
}  // namespace qrx::testing
