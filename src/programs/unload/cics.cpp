// CICS tables: their transactions, and the DD names of their files.
#include <algorithm>

#include "programs/unload/handlers.h"
#include "programs/unload/shared_objects.h"
#include "programs/unload/usage.h"
#include "repository/component_model.h"

namespace qrx {
namespace {

const auto& model = component_schema;

// A record that a program uses stays, and a table of another file no longer defines it: the table
// defines what the files that hold it declare. Gives whether it stays.
bool unload_table_entry(unload_context& context, record_ref entry, std::string_view class_word) {
  if (links_to(context, entry, model.Program).empty()) {
    delete_object(context, entry, class_word);
    return false;
  }
  for (const link_ref& table : links_to(context, entry, model.CICSTable))
    remove_link(context, table);
  return true;
}

constexpr partner_rule dd_name_rules[] = {
    {&model.Dataset, any_link, delete_if_unreferenced, "Dataset"},
};

// A DD name that stays keeps its datasets. Tables of two files that declare the same DD name or
// transaction share its record, which their loads found by name: it is the other table's as much as
// this one's, links and all.
void unload_fct_dd_name(unload_context& context, record_ref dd_name) {
  if (belongs_to_other_file(context, dd_name)) return;
  const link_ref_list links = links_of(context, dd_name);
  if (!unload_table_entry(context, dd_name, "FCTDdName"))
    apply_rules(context, links, dd_name_rules);
}

constexpr partner_rule transaction_rules[] = {
    {&model.UnqualifiedProgram, any_link, unlink_unqualified_program},
};

// Either way the programs lose what the table gave them, unless another table gives it too.
void unload_cics_transaction(unload_context& context, record_ref transaction) {
  if (belongs_to_other_file(context, transaction)) return;
  const link_ref_list links = links_of(context, transaction);
  unload_table_entry(context, transaction, "Transaction");
  apply_rules(context, links, transaction_rules);
}

// A program that a table of another file lists too stays as it is, and does not become missing.
void unload_listed_program(unload_context& context, record_ref program) {
  if (!belongs_to_other_file(context, program)) unload_unqualified_program(context, program);
}

constexpr partner_rule construct_rules[] = {
    {&model.FCTDDName, any_link, unload_fct_dd_name},
    {&model.UnqualifiedProgram, any_link, unload_listed_program},
    {&model.UnqualifiedBMSMapset, any_link, delete_if_unreferenced, "UBMSMapset"},
    {&model.CICSTransaction, any_link, unload_cics_transaction},
    {&model.Dataset, any_link, delete_if_unreferenced, "Dataset"},
};

}  // namespace

void unload_cics_construct(unload_context& context, record_ref construct) {
  unload_construct_then_partners(context, construct, construct_rules);
}

void release_fct_dd_name(unload_context& context, const link_ref& use) {
  remove_link(context, use);
  if (is_referenced_apart_from(context, use.partner, model.Dataset) != usage::unreferenced) return;
  const link_ref_list links = links_of(context, use.partner);
  delete_object(context, use.partner, "FCTDdName");
  apply_rules(context, links, dd_name_rules);
}

// A table of the same name in another file is the same record.
void unload_cics_file(unload_context& context) {
  for (const record_ref table : related(context, context.source_file, model.contains)) {
    const auto is_other_file = [&](record_ref file) { return file.key != context.source_file.key; };
    if (std::ranges::any_of(related(context, table, model.isContainedIn), is_other_file)) {
      remove_link(context, {context.source_file, model.contains, table});
    } else {
      delete_object(context, table, "CicsTable");
    }
  }
  unload_plain_file(context);
}

}  // namespace qrx
