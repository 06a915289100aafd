/*
 * Answers whether a record is still in use by walking its links and reading the record at the far
 * end of each, then deletes or unlinks on that answer. A walk stops at the first user that counts,
 * and a record that can't be read gives unknown instead of unreferenced. The helpers at the end
 * pair one such answer with a delete, an unlink or neither.
 */
#include "programs/unload/usage.h"

#include "engine/cs_links.h"
#include "programs/unload/records.h"
#include "repository/component_model.h"

namespace qrx {
namespace {

bool is_system_type(entity_type_handle type) {
  return type == component_schema.SystemInfo || type->name.starts_with("SYS");
}

}  // namespace

// The owner's key stays 0 and the relation null, so there is no real link to leave out.
usage is_referenced(const unload_context& context, record_ref record) {
  return is_referenced_besides(context, {.partner = record});
}

usage is_referenced_besides(const unload_context& context, const link_ref& link) {
  if (!is_usable(context, link.partner)) return usage::unknown;
  // Answers before the links are listed, so a heavily linked record costs no walk.
  if (cs_hasmanyrels(context.db, link.partner.key)) return usage::referenced;
  const link_ref_list uses = links_of(context, link.partner);
  if (uses.failed()) return usage::unknown;
  for (const link_ref& use : uses) {
    const std::optional<cs_record> user = read_record(context, use.partner);
    if (!user) return usage::unknown;
    // The owner's key alone is not enough: a second link to the same owner over another relation
    // still counts as a use.
    const bool is_this_link = use.partner.key == link.owner.key && is_over(use, link.relation);
    if (!is_this_link && !is_system_type(user->type)) return usage::referenced;
  }
  return usage::unreferenced;
}

usage is_referenced_apart_from(const unload_context& context, record_ref record,
                               entity_type_handle dependents) {
  const link_ref_list uses = links_of(context, record);
  if (uses.failed()) return usage::unknown;
  for (const link_ref& use : uses) {
    const std::optional<cs_record> user = read_record(context, use.partner);
    if (!user) return usage::unknown;
    if (user->type != dependents && !is_system_type(user->type)) return usage::referenced;
  }
  return usage::unreferenced;
}

void delete_if_unreferenced(unload_context& context, record_ref record,
                            std::string_view class_word) {
  if (is_referenced(context, record) == usage::unreferenced) {
    delete_object(context, record, class_word);
  }
}

void delete_if_sole_user(unload_context& context, const link_ref& link,
                         std::string_view class_word) {
  if (is_referenced_besides(context, link) == usage::unreferenced) {
    delete_object(context, link.partner, class_word);
  }
}

void delete_or_unlink(unload_context& context, const link_ref& link, std::string_view class_word) {
  // Asked once, before either change, because deleting makes the partner's reference stale. An
  // unknown answer matches neither test, so nothing changes.
  const usage use = is_referenced_besides(context, link);
  if (use == usage::unreferenced) delete_object(context, link.partner, class_word);
  if (use == usage::referenced) remove_link(context, link);
}

void delete_else_unlink(unload_context& context, const link_ref& link,
                        std::string_view class_word) {
  if (is_referenced_besides(context, link) == usage::unreferenced) {
    delete_object(context, link.partner, class_word);
  } else {
    remove_link(context, link);
  }
}

void unlink_and_release(unload_context& context, const link_ref& link,
                        std::string_view class_word) {
  // The link goes first so that the test sees only what remains. A partner with three links in one
  // part, two of them to system records, can be deleted here, while a test made before the
  // unlinking would stop at the count.
  remove_link(context, link);
  delete_if_unreferenced(context, link.partner, class_word);
}

}  // namespace qrx
