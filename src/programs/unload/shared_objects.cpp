/*
 * Decides, for records that several files can share, between deleting them, cutting one link and
 * making them placeholders. The answer depends on the links left at that moment, so the order in
 * which a construct, its partners and a twin are handled changes the result. Whose a statement is
 * follows from the file and program codes in its key.
 */
#include "programs/unload/shared_objects.h"

#include <algorithm>
#include <cstdint>

#include "programs/unload/usage.h"
#include "repository/component_model.h"

namespace qrx {
namespace {

const auto& model = component_schema;

void unload_class(unload_context& context, const link_ref& link) {
  const std::string name = key_of(context, link.partner);
  if (name == unknown_class || name == unreferenced_class || name == missing_component_class)
    return;
  delete_or_unlink(context, link, "SystemInfo");
}

constexpr partner_rule construct_rules[] = {
    {&model.UnresolvedObject, any_link, delete_or_unlink, "Error"},
    {&model.SystemInfo, any_link, unload_class},
    {&model.SourceFile, any_link, delete_or_unlink, "SourceFile"},
};

// Gives the instance's twin.
record_ref delete_qualified_instance(unload_context& context, record_ref record) {
  // The twin is looked up first, because a deleted record has no partners.
  const record_ref twin = first_related(context, record, model.isInstanceOf);
  delete_object(context, record, "QualifiedInst");
  return twin;
}

void delete_or_mark_missing(unload_context& context, record_ref twin, std::string_view class_word) {
  // A twin with an instance left is not touched. Otherwise only a plain `unreferenced` deletes it;
  // on any other answer it stays and is marked.
  if (first_related(context, twin, model.hasInstances).key != 0) return;
  if (is_referenced(context, twin) == usage::unreferenced) {
    delete_object(context, twin, class_word);
  } else {
    mark_missing(context, twin);
  }
}

// A program's statements that a copybook's lines were expanded to bear the copybook's file code,
// and go with the program.
bool is_expanded_in_this_program(const unload_context& context, record_ref statement) {
  if (context.kind != unload_kind::cobol_program) return false;
  const std::int32_t code = program_code_of(context, statement);
  // A statement with file code 30 and program code 12 counts if the source file contains a program
  // whose own code is 12. Code 0 matches no program.
  return code != 0 && std::ranges::any_of(related(context, context.source_file, model.contains),
                                          [&](record_ref program) {
                                            return file_code_of(context, program) == code;
                                          });
}

}  // namespace

void delete_construct(unload_context& context, record_ref construct) {
  // The construct is still there while its partners are handled, so that links can be cut:
  // `remove_link` ignores a link whose owner is gone.
  unload_partners(context, construct, construct_rules);
  delete_object(context, construct, "Construct");
}

void unload_partners_then_construct(unload_context& context, record_ref construct,
                                    rule_table rules) {
  // `delete_construct` lists the links again, so its own rules meet only what these rules left.
  unload_partners(context, construct, rules);
  delete_construct(context, construct);
}

void unload_construct_then_partners(unload_context& context, record_ref construct,
                                    rule_table rules) {
  // Listed before the deletion. `delete_construct` may remove some of these partners itself, and
  // `apply_rule` then skips them.
  const link_ref_list links = links_of(context, construct);
  delete_construct(context, construct);
  apply_rules(context, links, rules);
}

void delete_instance(unload_context& context, record_ref record, std::string_view class_word) {
  delete_if_unreferenced(context, delete_qualified_instance(context, record), class_word);
}

void delete_instance_or_mark_missing(unload_context& context, record_ref record,
                                     std::string_view class_word) {
  delete_or_mark_missing(context, delete_qualified_instance(context, record), class_word);
}

void unload_unqualified_program(unload_context& context, record_ref program) {
  delete_or_mark_missing(context, program, "UnqualifiedProgram");
}

void unlink_unqualified_program(unload_context& context, const link_ref& call) {
  remove_link(context, call);
  unload_unqualified_program(context, call.partner);
}

// One foreign statement is enough. While file 7 is unloaded, a declaring statement of file 9 gives
// true, unless it is `besides` or was expanded in this program.
bool belongs_to_other_file(const unload_context& context, record_ref record, record_ref besides) {
  const auto is_other_files = [&](record_ref statement) {
    return statement.key != besides.key && is_of_type(context, statement, model.Construct) &&
           file_code_of(context, statement) != context.file_code &&
           !is_expanded_in_this_program(context, statement);
  };
  for (const relation_type_handle origin :
       {model.isDeclaredBy, model.isDefinedBy, model.isCreatedBy}) {
    if (std::ranges::any_of(related(context, record, origin), is_other_files)) return true;
  }
  return false;
}

void delete_unless_other_files(unload_context& context, const link_ref& link,
                               std::string_view class_word) {
  // The owner is left out, as its own tie to the partner is the one being undone.
  if (belongs_to_other_file(context, link.partner, link.owner)) {
    remove_link(context, link);
  } else {
    delete_object(context, link.partner, class_word);
  }
}

void unload_literals(unload_context& context, record_ref owner, relation_type_handle relation) {
  for (const record_ref partner : related(context, owner, relation)) {
    if (is_of_type(context, partner, model.Literal)) {
      delete_else_unlink(context, {owner, relation, partner}, "Literal");
    }
  }
}

void unload_referenced_literals(unload_context& context, const link_ref& link) {
  unload_literals(context, link.owner, model.references);
}

bool is_alias_used_besides(const unload_context& context, record_ref alias, record_ref user) {
  // An alias linked only to the user and, over `resolvesTo`, to its dataset gives false; one more
  // link, to another member's step, gives true.
  return std::ranges::any_of(links_of(context, alias), [&](const link_ref& link) {
    return link.partner.key != user.key && !is_over(link, model.resolvesTo);
  });
}

void unload_dataset(unload_context& context, const link_ref& use) {
  if (context.kind == unload_kind::jcl) {
    // The alias is reached through the dataset, so it is dealt with before the dataset may go. If
    // there is none, `delete_object` gets key 0 and does nothing.
    const record_ref alias = first_related(context, use.partner, model.hasUnresolved);
    if (!is_alias_used_besides(context, alias, use.owner)) {
      delete_object(context, alias, "DatasetAlias");
    }
  }
  delete_or_unlink(context, use, "Dataset");
}

}  // namespace qrx
