// The panels of COBOL programs and copybooks: data, conditions, paragraphs and tags, and how a
// request finds its panel.
#include <utility>

#include "panel_inventory.h"
#include "portfolio/bms.h"
#include "portfolio/cobol.h"
#include "support/kr_format.h"

namespace qrx::testing {
namespace {

using namespace portfolio;

constexpr auto qualified = key_form::qualified;

// Two programs that share a copybook of data; the first also has one of statements.
class CobolPanels : public panel_inventory {
 protected:
  copybook data{"REC",
                {{1, "REC", 0, 10},
                 {5, "CODE", 0, 1},
                 {.level = 88, .name = "VALID"},
                 {5, "AMOUNT", 1, 9},
                 {1, "ALT", 0, 10, "REC"}}};
  copybook checks{"CHECKS", {}, {paragraph("CHECK"), go_to(1, {"CHECK"})}};
  // Members are initialised in the order of their declaration, so both copybooks are in the
  // database before the programs that copy them.
  stored_cobol data_book = store_copybook(db, data);
  stored_cobol checks_book = store_copybook(db, checks);
  stored_cobol pay = store_program(db, {.name = "PAY",
                                        .data = {copy_data(data)},
                                        .procedure = {section("MAIN"),  // line 4
                                                      {0, "IF", "IF VALID", {}, {"VALID"}},
                                                      perform(1, "MAIN", "CHECK"),
                                                      move(0, "0", "AMOUNT"),
                                                      perform(0, "CHECK"),
                                                      move(0, "ALT", "RATE"),
                                                      copy_statements(checks)}});
  stored_cobol tax = store_program(db, {.name = "TAX",
                                        .data = {copy_data(data)},
                                        .procedure = {{0, "SET", "SET VALID", {"VALID"}},  // line 4
                                                      move(0, "AMOUNT", "RATE"),
                                                      move(0, "0", "CODE"),
                                                      move(0, "RATE", "CODE")}});
};

TEST_F(CobolPanels, ShowALiteralAndAnUnresolvedNameWhereverTheyAreUsed) {
  EXPECT_EQ(panel("Literal", "0"), R"(
   SourceFile PAY.CBL
      references
         Line 00007  MOVE 0 TO AMOUNT
   SourceFile TAX.CBL
      references
         Line 00006  MOVE 0 TO CODE
)");
  // Each program has its own unresolved RATE under its own file, unlike the literal, whose uses
  // are listed directly below the files.
  EXPECT_EQ(panel("UnresolvedObject", "RATE"), R"(
   SourceFile PAY.CBL
      contains
         UnresolvedObject RATE
            isModifiedBy
               Line 00009  MOVE ALT TO RATE
   SourceFile TAX.CBL
      contains
         UnresolvedObject RATE
            isModifiedBy
               Line 00005  MOVE AMOUNT TO RATE
            isReferencedBy
               Line 00007  MOVE RATE TO CODE
)");
}

TEST_F(CobolPanels, ShowADataFieldInTheProgramsThatItsKeyMeans) {
  const std::string in_pay = R"(
   SourceFile PAY.CBL
      modifies
         Line 00007  MOVE 0 TO AMOUNT
   SourceFile REC.CPY
      declares
         Line 00004  05 AMOUNT.
)";
  // The raw text of in_pay begins with a line break, which the outline has only once, at its top.
  // The part that is added must therefore start directly with its indentation.
  const std::string in_both = in_pay + R"(   SourceFile TAX.CBL
      references
         Line 00005  MOVE AMOUNT TO RATE
)";
  // The same key gives two answers. Read as qualified it means the copy of AMOUNT in PAY alone;
  // otherwise only its name counts and TAX joins in. The copybook's own AMOUNT belongs to no
  // program, so even its qualified key reaches the copies in both.
  EXPECT_EQ(panel({"DataField", key_of(pay.objects["AMOUNT"]), qualified}), in_pay);
  EXPECT_EQ(panel("DataField", key_of(pay.objects["AMOUNT"])), in_both);
  EXPECT_EQ(panel({"DataField", key_of(data_book.objects["AMOUNT"]), qualified}), in_both);

  // Keys without a record: only one outside any program will do.
  EXPECT_EQ(panel({"DataField", "AMOUNT 9 0 1", qualified}), in_both);
  EXPECT_EQ(panel({"DataField", "AMOUNT 9 3 1", qualified}), "(nothing)");
  EXPECT_EQ(panel({"DataField", "AMOUNT", qualified}), "(nothing)");
}

TEST_F(CobolPanels, ShowTheUsedFieldsThatShareAFieldsStorage) {
  // REC overlaps and is not used; CODE does not overlap.
  const std::string key = key_of(pay.objects["AMOUNT"]);
  EXPECT_EQ(panel({"DataField", key, qualified, {}, data_field_view::storage_use}), R"(
   SourceFile PAY.CBL
      modifies
         Line 00007  MOVE 0 TO AMOUNT
      references
         Line 00009  MOVE ALT TO RATE
   SourceFile REC.CPY
      declares
         Line 00004  05 AMOUNT.
         Line 00005  01 ALT REDEFINES REC.
)");
}

TEST_F(CobolPanels, ShowTheStructureOfOneFieldOrOfAllThatAKeyMeans) {
  const auto structure = [&](const std::string& key) {
    return panel({.class_name = "DataField", .key = key, .field_view = data_field_view::structure});
  };
  const std::string code = R"(
   DataField CODE
      has88Level
         ConditionalValue VALID
      isMemberOf
         DataField REC
)";
  EXPECT_EQ(structure(key_of(data_book.objects["CODE"])), code);
  // No record has this key, so it stands for the copies of CODE in PAY and TAX, and the block
  // comes twice. The second drops its first character, the line break that only the top of the
  // outline has.
  EXPECT_EQ(structure("CODE 9 0 1"), code + code.substr(1));
  // A bare name is no key of a field in this view, although the view of statements accepts one.
  EXPECT_EQ(structure("CODE"), "(nothing)");
}

TEST_F(CobolPanels, ShowTheStatementsOfASystemVariableOrMnemonicInAnyView) {
  const dbkey statement = tax.constructs["SET VALID"];
  link(statement, model.modifies, record(model.SystemVariable, "RETURN CODE"));
  link(statement, model.sends, record(model.MnemonicName, "CONSOLE 4 4"));
  constexpr const char* outline = R"(
   SourceFile TAX.CBL
      %s
         Line 00004  SET VALID
)";
  using enum data_field_view;
  for (const data_field_view view : {structure, storage_use, statements}) {
    EXPECT_EQ(panel({"SystemVariable", "RETURN CODE", {}, {}, view}),
              formatted(outline, "modifies"));
    EXPECT_EQ(panel({"MnemonicName", "CONSOLE 4 4", {}, {}, view}), formatted(outline, "sends"));
  }
}

// PAY and REC.CPY both hold a VALID, yet the declaration is listed once, under the copybook, with
// the field CODE below it.
TEST_F(CobolPanels, ShowACopiedConditionAndItsFieldOnce) {
  const std::string in_pay = R"(
   SourceFile PAY.CBL
      references
         Line 00005  IF VALID
   SourceFile REC.CPY
      declares
         Line 00003  88 VALID.
            is88LevelOf
               DataField CODE
)";
  EXPECT_EQ(panel({"ConditionalValue", key_of(pay.objects["VALID"]), qualified}), in_pay);

  // This second VALID is in a copybook that no program copies. Looking up the bare name must not
  // bring in UNUSED.CPY; it only adds the statement of TAX.
  store_copybook(db, {"UNUSED", {{1, "FLAG", 0, 1}, {.level = 88, .name = "VALID"}}});
  EXPECT_EQ(panel("ConditionalValue", "VALID"), in_pay + R"(   SourceFile TAX.CBL
      modifies
         Line 00004  SET VALID
)");
}

TEST_F(CobolPanels, ShowAConditionOutsideAnyFieldByItsDeclarationAlone) {
  const dbkey alone = record(model.ConditionalValue, "ALONE 0 3 3");
  link(construct("99 8 1 3 3", "88 ALONE."), model.declares, alone);
  EXPECT_EQ(panel({"ConditionalValue", "ALONE 0 3 3", qualified}), R"(
   SourceFile PAY.CBL
      declares
         Line 00099  88 ALONE.
)");
}

TEST_F(CobolPanels, ShowAParagraphsStatementsUnderTheProgramOrTheCopybook) {
  // The key is that of PAY's copy of CHECK. What the copybook itself says is listed under
  // CHECKS.CPY with its line numbers there, and only the PERFORMs written in PAY come under the
  // program.
  EXPECT_EQ(panel("Paragraph", key_of(pay.objects["CHECK"])), R"(
   SourceFile CHECKS.CPY
      declares
         Line 00001  CHECK.
      references
         Line 00002  GO TO CHECK
   SourceFile PAY.CBL
      contains
         Program PAY
            references
               Line 00006  PERFORM MAIN THRU CHECK
               Line 00008  PERFORM CHECK
)");
  EXPECT_EQ(panel("Section", key_of(pay.objects["MAIN"])), R"(
   SourceFile PAY.CBL
      contains
         Program PAY
            declares
               Line 00004  MAIN SECTION.
            references
               Line 00006  PERFORM MAIN THRU CHECK
)");
}

TEST_F(CobolPanels, ShowATagsStatementsByFileAndAStatementsTags) {
  const dbkey tag = record(model.Tag, "YEAR END");
  link(tag, model.hasRelated, record(model.Tag, "DATES"));
  link(tag, model.belongsTo, record(model.Tag, "AUDIT"));
  for (const dbkey member : {tax.constructs["SET VALID"], pay.constructs["PERFORM CHECK"],
                             pay.constructs["IF VALID"], pay.objects["AMOUNT"]}) {
    link(tag, model.hasCollection, member);
  }
  EXPECT_EQ(panel("Tag", "YEAR END"), R"(
   Tag YEAR END
      belongsTo
         Tag AUDIT
      hasRelated
         Tag DATES
      hasTaggedItemsIn
         SourceFile PAY.CBL
            hasTaggedSourceAt
               Line 00005  IF VALID
               Line 00008  PERFORM CHECK
         SourceFile TAX.CBL
            hasTaggedSourceAt
               Line 00004  SET VALID
)");
  EXPECT_EQ(panel("Construct", "5 8 1 3 3"), R"(
   Line 00005  IF VALID
      isTaggedBy
         Tag YEAR END
)");
  EXPECT_EQ(heading({"Construct", "5 8 1 3 3"}), "Construct|5 8 1 3 3|PAY.CBL");
  EXPECT_EQ(panel("Construct", "4 8 1 3 3"), "(nothing)");
}

TEST_F(CobolPanels, AreHeadedByTheClassTheKeyLookedUpAndThePlace) {
  store_mapset(db, {"SET", {{"MENU", {"TITLE"}}}});
  // An unqualified request is headed by the bare name with no place; a qualified one keeps the
  // whole key and adds the file. The name of a source file may be in lower case, that of a program
  // may not. An empty key, an empty class and a class without a panel give no heading.
  const std::pair<panel_request, const char*> cases[] = {
      {{"SourceFile", "pay.cbl"}, "SourceFile|PAY.CBL|"},
      {{"UnqualifiedProgram", "PAY 3 3"}, "Program|PAY|"},
      {{"DataField", "AMOUNT 0 3 1"}, "DataField|AMOUNT|"},
      {{"DataField", "AMOUNT 0 3 1", qualified}, "DataField|AMOUNT 0 3 1|PAY.CBL"},
      {{"DataField", "AMOUNT 9 0 1", qualified}, "DataField|AMOUNT 9 0 1|REC.CPY"},
      {{"ConditionalValue", "VALID 0 3 1", qualified}, "ConditionalValue|VALID 0 3 1|REC.CPY"},
      {{"BMSMap", "MENU 0 5"}, "BMSMap|MENU|"},
      {{"BMSField", "TITLE MENU 0 5", qualified}, "BMSField|TITLE MENU 0 5|SET.BMS"},
      {{"Program", "pay"}, "(none)"},
      {{"Program", ""}, "(none)"},
      {{"FileCode", "3"}, "(none)"},
      {{"", "PAY"}, "(none)"},
  };
  for (const auto& [request, expected] : cases) EXPECT_EQ(heading(request), expected);
  // Without a database the query reports that there is nothing, rather than failing.
  EXPECT_EQ(query_component_panel(nullptr, {"Program", "PAY"}, members).status,
            query_status::nothing);
}

}  // namespace
}  // namespace qrx::testing
