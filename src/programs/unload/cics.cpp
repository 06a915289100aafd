// CICS tables: their transactions, and the DD names of their files.
#include "programs/unload/handlers.h"
#include "programs/unload/shared_objects.h"
#include "programs/unload/usage.h"
#include "repository/component_model.h"

namespace qrx {
namespace {

const auto& model = component_schema;

// A record that a program uses stays. Either way its partners lose what the table gave them.
void unload_table_entry(unload_context& context, record_ref entry, std::string_view class_word,
                        rule_table rules) {
  const link_ref_list links = links_of(context, entry);
  if (links_to(context, entry, model.Program).empty()) delete_object(context, entry, class_word);
  apply_rules(context, links, rules);
}

constexpr partner_rule dd_name_rules[] = {
    {&model.Dataset, any_link, delete_if_sole_user, "Dataset"},
};

void unload_fct_dd_name(unload_context& context, record_ref dd_name) {
  unload_table_entry(context, dd_name, "FCTDdName", dd_name_rules);
}

constexpr partner_rule transaction_rules[] = {
    {&model.UnqualifiedProgram, any_link, unlink_unqualified_program},
};

void unload_cics_transaction(unload_context& context, record_ref transaction) {
  unload_table_entry(context, transaction, "Transaction", transaction_rules);
}

constexpr partner_rule construct_rules[] = {
    {&model.FCTDDName, any_link, unload_fct_dd_name},
    {&model.UnqualifiedProgram, any_link, unload_unqualified_program},
    {&model.UnqualifiedBMSMapset, any_link, delete_if_unreferenced, "UBMSMapset"},
    {&model.CICSTransaction, any_link, unload_cics_transaction},
    {&model.Dataset, any_link, delete_if_unreferenced, "Dataset"},
};

}  // namespace

void unload_cics_construct(unload_context& context, record_ref construct) {
  unload_construct_then_partners(context, construct, construct_rules);
}

void unload_cics_file(unload_context& context) {
  for (const record_ref table : related(context, context.source_file, model.contains)) {
    delete_object(context, table, "CicsTable");
  }
  unload_plain_file(context);
}

}  // namespace qrx
