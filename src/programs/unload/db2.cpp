#include "programs/unload/db2.h"

#include <algorithm>

#include "programs/unload/construct_chains.h"
#include "programs/unload/file_records.h"
#include "programs/unload/handlers.h"
#include "programs/unload/shared_objects.h"
#include "programs/unload/usage.h"
#include "repository/component_model.h"

namespace qrx {
namespace {

const auto& model = component_schema;

void unload_owner(unload_context& context, const link_ref& table_to_owner) {
  const auto is_other_property = [&](const link_ref& link) {
    return link.partner.key != table_to_owner.owner.key &&
           (is_of_type(context, link.partner, model.DB2Table) ||
            is_of_type(context, link.partner, model.DB2View));
  };
  if (std::ranges::none_of(links_of(context, table_to_owner.partner), is_other_property)) {
    delete_object(context, table_to_owner.partner, "DB2Owner");
  }
}

constexpr partner_rule table_rules[] = {
    {&model.DB2Owner, any_link, unload_owner},
    {&model.DB2Alias, any_link, delete_unless_other_files, "DB2Alias"},
    {&model.DB2Index, any_link, delete_unless_other_files, "DB2Index"},
    {&model.DB2Synonym, any_link, delete_unless_other_files, "DB2Synonym"},
};

constexpr partner_rule column_rules[] = {
    {&model.DB2Index, any_link, delete_unless_other_files, "DB2Index"},
    {&model.DataField, any_link, delete_if_sole_user, "DataField"},
};

constexpr partner_rule view_rules[] = {
    {&model.DB2Synonym, any_link, delete_unless_other_files, "Synonym"},
};

bool is_use(const link_ref& link) {
  return is_over(link, model.references) || is_over(link, model.modifies);
}

// The statements that use an object, and their programs, use its twin from then on: they still show
// the use, and that nothing declares what they use. The twin goes with the last of them. The
// statement that is being unloaded is not one of them, even when it uses the object: it goes now,
// and would leave the twin behind with nothing to take it.
void hand_uses_to_twin(const unload_context& context, const link_ref_list& links, record_ref twin,
                       record_ref going) {
  for (const link_ref& link : links) {
    if (is_use(link) && link.partner.key != going.key) {
      add_link(context, {twin, link.relation, link.partner});
    }
  }
}

// A copybook's column stays while statements use it, and they use its twin as well. Any other
// table or column goes with the last statement that defines or declares it, and its users use its
// twin instead, as a load of the files that stay would have them.
enum class while_used { kept_for_copybook, handed_to_twin };

void unload_defined_object(unload_context& context, const link_ref& from_construct,
                           rule_table dependents, std::string_view class_word, while_used in_use) {
  const record_ref object = from_construct.partner;
  const auto is_other = [&](record_ref definer) { return definer.key != from_construct.owner.key; };
  const auto is_other_statement = [&](record_ref declarer) {
    return is_other(declarer) && is_of_type(context, declarer, model.Construct);
  };
  // A table or column that a statement of another file declares is that file's, too.
  const bool is_defined_elsewhere =
      std::ranges::any_of(related(context, object, model.isDefinedBy), is_other) ||
      std::ranges::any_of(related(context, object, model.isDeclaredBy), is_other_statement) ||
      belongs_to_other_file(context, object, from_construct.owner);
  const link_ref_list links = links_of(context, object);
  bool is_used = false;
  record_ref twin;
  for (const link_ref& link : links) {
    if (!is_defined_elsewhere && apply_rule(context, link, dependents)) continue;
    if (is_use(link)) is_used = true;
    if (is_over(link, model.hasInstances)) twin = link.partner;
  }
  if (context.kind == unload_kind::cobol_copybook && in_use == while_used::kept_for_copybook &&
      is_used && twin.key != 0) {
    hand_uses_to_twin(context, links, twin, from_construct.owner);  // and the object stays
  } else if (!is_defined_elsewhere) {
    hand_uses_to_twin(context, links, twin, from_construct.owner);
    delete_instance(context, object, class_word);
  }
}

constexpr partner_rule construct_rules[] = {
    {&model.DB2Table, any_link, unload_db2_table},
    {&model.DB2Column, any_link, unload_db2_column},
    {&model.DB2Synonym, any_link, delete_unless_other_files, "DB2Synonym"},
    {&model.DB2Alias, any_link, delete_unless_other_files, "DB2Alias"},
    {&model.DB2Index, any_link, delete_unless_other_files, "DB2Index"},
    {&model.UnqualifiedDB2View, any_link, delete_else_unlink, "UView"},
    {&model.UnqualifiedDB2Column, any_link, delete_else_unlink, "UColumn"},
    {&model.UnqualifiedDB2Table, any_link, delete_else_unlink, "UTable"},
    {&model.DB2View, any_link, unload_db2_view},
    {&model.Literal, any_link, unload_referenced_literals},
};

// Unlike the statements' rows, a name whose users can't be read keeps its link to the file.
constexpr partner_rule file_rules[] = {
    {&model.UnqualifiedDB2View, any_link, delete_or_unlink, "UView"},
    {&model.UnqualifiedDB2Column, any_link, delete_or_unlink, "UColumn"},
    {&model.UnqualifiedDB2Table, any_link, delete_or_unlink, "UTable"},
};

}  // namespace

void unload_db2_table(unload_context& context, const link_ref& link) {
  unload_defined_object(context, link, table_rules, "DB2Table", while_used::handed_to_twin);
}

void unload_db2_column(unload_context& context, const link_ref& link) {
  unload_defined_object(context, link, column_rules, "DB2Column", while_used::kept_for_copybook);
}

void unload_db2_view(unload_context& context, const link_ref& link) {
  if (belongs_to_other_file(context, link.partner, link.owner)) {
    remove_link(context, link);
    return;
  }
  unload_partners(context, link.partner, view_rules);
  hand_uses_to_twin(context, links_of(context, link.partner),
                    first_related(context, link.partner, model.isInstanceOf), link.owner);
  delete_instance(context, link.partner, "DB2View");
}

void unload_db2_construct(unload_context& context, record_ref construct) {
  unload_partners_then_construct(context, construct, construct_rules);
}

void unload_db2_file(unload_context& context) {
  unload_file_chains(context);
  unload_partners(context, context.source_file, file_rules);
  delete_file_records(context);
}

}  // namespace qrx
