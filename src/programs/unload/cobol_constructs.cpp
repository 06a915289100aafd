// COBOL statements and what they are linked to.
#include <algorithm>

#include "programs/common/loaded_files.h"
#include "programs/unload/cobol.h"
#include "programs/unload/db2.h"
#include "programs/unload/handlers.h"
#include "programs/unload/shared_objects.h"
#include "programs/unload/usage.h"
#include "repository/component_model.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

const auto& model = component_schema;

// A program is linked to an item for as long as one of its statements uses the item that way.
void unload_used_item(unload_context& context, const link_ref& use) {
  link_ref summary{.owner = use.partner, .relation = use.relation->inverse};
  for (const record_ref user : related(context, summary.owner, summary.relation)) {
    if (user.key == use.owner.key) continue;
    if (is_of_type(context, user, model.Construct)) return;
    summary.partner = user;
  }
  remove_link(context, summary);
}

void unload_unresolved_partner(unload_context& context, const link_ref& use) {
  const std::int32_t program_code = program_code_of(context, use.owner);
  const link_ref_list others = links_of(context, use.partner);
  const auto is_other_statement = [&](const link_ref& other) {
    return other.partner.key != use.owner.key &&
           is_of_type(context, other.partner, model.Construct);
  };
  // The program in which a copybook is expanded stays loaded, and so do its own statements.
  const bool is_needed = is_used_by_other_program(context, use.partner, program_code) ||
                         (context.kind == unload_kind::cobol_copybook &&
                          std::ranges::any_of(others, is_other_statement));
  if (!is_needed) {
    delete_object(context, use.partner, "UnresolvedObject");
    return;
  }
  link_ref summary;
  for (const link_ref& other : others) {
    if (!is_over(other, use.relation)) continue;
    if (is_other_statement(other) && program_code_of(context, other.partner) == program_code)
      return;
    if (is_of_type(context, other.partner, model.Program) &&
        granted_program_code(context, other.partner) == program_code) {
      summary = other;
    }
  }
  remove_link(context, summary);
}

constexpr partner_rule construct_rules[] = {
    {&model.DataField, &model.declares, unload_declared_data_field},
    {&model.DataField, &model.references, unload_used_item},
    {&model.DataField, &model.modifies, unload_used_item},
    {&model.UnresolvedObject, any_link, unload_unresolved_partner},
    {&model.UnqualifiedDataField, any_link, delete_if_sole_user, "UnqualifiedDataField"},
    {&model.ConditionalValue, &model.declares, unload_conditional_value},
    {&model.Literal, any_link, delete_or_unlink, "Literal"},
    {&model.FileDescription, &model.defines, unload_file_description},
    {&model.Paragraph, any_link, delete_object, "Paragraph"},
    {&model.Section, any_link, delete_section},
    {&model.Entry, any_link, delete_unless_other_files, "Entry"},
    {&model.MnemonicName, any_link, delete_unless_other_files, "MnemonicName"},
    {&model.Dataset, any_link, unload_dataset},
    {&model.UnqualifiedBMSMap, any_link, unlink_and_release, "UBMSMap"},
    {&model.UnqualifiedBMSMapset, any_link, unlink_and_release, "UBMSMapset"},
    {&model.FCTDDName, any_link, release_fct_dd_name},
    {&model.CICSTransaction, any_link, unlink_and_release, "Transaction"},
    {&model.UnqualifiedDB2Column, any_link, unlink_and_release, "UDB2Column"},
    {&model.UnqualifiedDB2Table, any_link, unlink_and_release, "UDB2Table"},
    {&model.UnqualifiedDB2View, any_link, unlink_and_release, "UDB2View"},
    {&model.UnqualifiedProgram, any_link, unlink_unqualified_program},
    {&model.SourceFile, &model.includes, unload_included_copybook},
    {&model.DB2Table, &model.defines, unload_db2_table},
    {&model.DB2Table, &model.declares, unload_db2_table},
    {&model.DB2Table, &model.references, unload_used_item},
    {&model.DB2Table, &model.modifies, unload_used_item},
    {&model.DB2Column, any_link, unload_db2_column},
    {&model.DB2View, any_link, unload_db2_view},
};

// Partners that no program is linked to for a statement's sake, or whose rule below sees to the
// program's link itself: a program's own fields and conditions, and the unresolved names.
bool is_released_by_own_rule(entity_type_handle type) {
  return type == model.Construct || type == model.LineNo || type == model.ConstructType ||
         type == model.Program || type == model.DataField || type == model.ConditionalValue ||
         type == model.UnresolvedObject;
}

// A program is linked to what its statements call, send, read, reference and so on, for as long as
// one of them is. The copy of a copybook's statement that goes may be the last.
void release_program_use(const unload_context& context, const link_ref& use,
                         std::int32_t program_code) {
  link_ref summary;
  for (const link_ref& other : links_of(context, use.partner)) {
    // The same relation in the same direction: the link of a statement or program to the partner.
    if (other.relation->id != use.relation->inverse->id || other.partner.key == use.owner.key) {
      continue;
    }
    const std::optional<cs_record> user = read_record(context, other.partner);
    if (!user) return;  // undecided: the link stays
    if (user->type == model.Construct && program_code_of(context, other.partner) == program_code) {
      return;
    }
    if (user->type == model.Program &&
        granted_program_code(context, other.partner) == program_code) {
      summary = {other.partner, use.relation, use.partner};
    }
  }
  remove_link(context, summary);
}

// Before the partners are seen to, so that what only the program still used goes with the copy.
void release_program_uses(const unload_context& context, record_ref construct) {
  const std::int32_t program_code = program_code_of(context, construct);
  if (program_code == 0) return;  // the copybook's own statement
  for (const link_ref& use : links_of(context, construct)) {
    const std::optional<cs_record> partner = read_record(context, use.partner);
    if (partner && !is_released_by_own_rule(partner->type)) {
      release_program_use(context, use, program_code);
    }
  }
}

}  // namespace

std::int32_t granted_program_code(const unload_context& context, record_ref program) {
  return leading_number(key_of(context, first_related(context, program, model.isGranted)));
}

bool is_used_by_other_program(const unload_context& context, record_ref record,
                              std::int32_t program_code) {
  return std::ranges::any_of(links_of(context, record), [&](const link_ref& use) {
    const std::optional<cs_record> user = read_record(context, use.partner);
    if (!user) return false;
    if (user->type == model.Program) {
      return granted_program_code(context, use.partner) != program_code;
    }
    return user->type == model.Construct &&
           (program_code_of(context, use.partner) != program_code ||
            (program_code == 0 && last_number(user->name) != context.file_code));
  });
}

void delete_section(unload_context& context, record_ref section) {
  const record_ref code =
      expected_partner(context, section, model.isGranted, "SectionCode", "Section");
  delete_object(context, code, "SectionCode");
  delete_object(context, section, "Section");
}

void unload_cobol_construct(unload_context& context, record_ref construct) {
  if (context.kind == unload_kind::cobol_copybook) release_program_uses(context, construct);
  unload_partners_then_construct(context, construct, construct_rules);
}

}  // namespace qrx
