/*
 * Matches a record's links against a rule table and runs the action of the first rule that fits,
 * so the order of the rows counts. The links are listed once, before any action runs, and actions
 * may delete partners while that list is being worked through.
 */
#include "programs/unload/rules.h"

namespace qrx {
namespace {

bool fits(const partner_rule& rule, const link_ref& link, entity_type_handle partner_type) {
  return (rule.type == any_type || *rule.type == partner_type) &&
         (rule.relation == any_link || is_over(link, *rule.relation));
}

void run(unload_context& context, const link_ref& link, const partner_rule& rule) {
  if (const auto* act = std::get_if<record_action>(&rule.action)) (*act)(context, link.partner);
  if (const auto* act = std::get_if<link_action>(&rule.action)) (*act)(context, link);
  if (const auto* act = std::get_if<worded_record_action>(&rule.action)) {
    (*act)(context, link.partner, rule.class_word);
  }
  if (const auto* act = std::get_if<worded_link_action>(&rule.action)) {
    (*act)(context, link, rule.class_word);
  }
}

}  // namespace

bool apply_rule(unload_context& context, const link_ref& link, rule_table rules) {
  // A partner that an earlier link's action deleted can't be read any more, so its second link
  // runs no rule.
  const std::optional<cs_record> partner = read_record(context, link.partner);
  if (!partner) return false;
  for (const partner_rule& rule : rules) {
    if (!fits(rule, link, partner->type)) continue;
    run(context, link, rule);
    return true;
  }
  return false;
}

void apply_rules(unload_context& context, const link_ref_list& links, rule_table rules) {
  for (const link_ref& link : links) apply_rule(context, link, rules);
}

void unload_partners(unload_context& context, record_ref record, rule_table rules) {
  apply_rules(context, links_of(context, record), rules);
}

void delete_then_unload_partners(unload_context& context, record_ref record,
                                 std::string_view class_word, rule_table rules) {
  // The links have to be listed while the record exists. Afterwards their owner is unusable, and
  // `add_link` and `remove_link` do nothing with them.
  const link_ref_list links = links_of(context, record);
  delete_object(context, record, class_word);
  apply_rules(context, links, rules);
}

}  // namespace qrx
