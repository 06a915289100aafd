// Tables that say what becomes of a record's partners:
//
//   constexpr partner_rule step_rules[] = {
//       {&model.Symbol, any_link, delete_object, "Symbol"},
//       {&model.ProgramAlias, any_link, unload_program_alias},
//   };
#pragma once

#include <span>
#include <string_view>
#include <variant>

#include "programs/unload/records.h"

namespace qrx {

// An action takes the partner or the whole link, and the rule's class word if it wants one.
using record_action = void (*)(unload_context&, record_ref);
using worded_record_action = void (*)(unload_context&, record_ref, std::string_view);
using link_action = void (*)(unload_context&, const link_ref&);
using worded_link_action = void (*)(unload_context&, const link_ref&, std::string_view);

inline constexpr const entity_type_handle* any_type = nullptr;
inline constexpr const relation_type_handle* any_link = nullptr;

struct partner_rule {
  const entity_type_handle* type;        // of the partner
  const relation_type_handle* relation;  // of the link, in either direction
  std::variant<record_action, worded_record_action, link_action, worded_link_action> action;
  std::string_view class_word;
};

using rule_table = std::span<const partner_rule>;

// Applies the first rule that fits the link. False when none does, and the partner is left alone.
bool apply_rule(unload_context& context, const link_ref& link, rule_table rules);

void apply_rules(unload_context& context, const link_ref_list& links, rule_table rules);

// Applies the rules to all the links that the record has now.
void unload_partners(unload_context& context, record_ref record, rule_table rules);

// Deletes the record first, so that the rules don't count it among a partner's users.
void delete_then_unload_partners(unload_context& context, record_ref record,
                                 std::string_view class_word, rule_table rules);

}  // namespace qrx
