// JCL jobs and procedures, their steps and their DD names.
#include "programs/unload/handlers.h"
#include "programs/unload/shared_objects.h"
#include "programs/unload/usage.h"
#include "repository/component_model.h"

namespace qrx {
namespace {

const auto& model = component_schema;

void unload_alias(unload_context& context, record_ref alias, std::string_view target_word,
                  std::string_view alias_word) {
  for (const record_ref target : related(context, alias, model.resolvesTo)) {
    delete_if_sole_user(context, {alias, model.resolvesTo, target}, target_word);
  }
  delete_object(context, alias, alias_word);
}

void unload_dataset_alias(unload_context& context, record_ref alias) {
  unload_alias(context, alias, "Dataset", "JCLDatasetAlias");
}

void unload_program_alias(unload_context& context, record_ref alias) {
  unload_alias(context, alias, "UProgram", "JCLProgramAlias");
}

// A shared alias stays for the other members without this use.
void unload_shared_alias(unload_context& context, const link_ref& use,
                         void (*unload_own)(unload_context&, record_ref)) {
  if (is_alias_used_besides(context, use.partner, use.owner)) {
    remove_link(context, use);
  } else {
    unload_own(context, use.partner);
  }
}

void unload_used_dataset_alias(unload_context& context, const link_ref& use) {
  unload_shared_alias(context, use, unload_dataset_alias);
}

void unload_used_program_alias(unload_context& context, const link_ref& use) {
  unload_shared_alias(context, use, unload_program_alias);
}

constexpr partner_rule member_rules[] = {
    {&model.Symbol, any_link, delete_object, "Symbol"},
    {&model.DatasetAlias, any_link, unload_used_dataset_alias},
    {&model.ProgramAlias, any_link, unload_used_program_alias},
    {&model.JobCode, any_link, delete_object, "JobCode"},
};

void unload_jcl_member(unload_context& context, record_ref member) {
  unload_partners(context, member, member_rules);
  delete_instance_or_mark_missing(context, member, "JCLJob/Proc");
}

// A placeholder goes with the last step that runs it. A loaded file has no class, and stays.
void unload_executed_file(unload_context& context, record_ref file) {
  const record_ref file_class = first_related(context, file, model.isA);
  if (file_class.key != 0)
    delete_if_sole_user(context, {file_class, model.are, file}, "SourceFile");
}

// Steps of other files that pass a parameter of the same text share its record.
constexpr partner_rule step_rules[] = {
    {&model.JCLParameter, any_link, delete_if_unreferenced, "JCLParameter"},
    {&model.SourceFile, any_link, unload_executed_file},
    {&model.ProgramAlias, any_link, unload_used_program_alias},
    {&model.Symbol, any_link, delete_object, "Symbol"},
    {&model.UnqualifiedJCLJob, any_link, delete_if_unreferenced, "UJCLJob/UJCLProc"},
    {&model.UnqualifiedJCLProcedure, any_link, delete_if_unreferenced, "UJCLJob/UJCLProc"},
};

void unload_jcl_step(unload_context& context, record_ref step) {
  delete_then_unload_partners(context, step, "JobStep", step_rules);
}

constexpr partner_rule dd_rules[] = {
    {&model.Dataset, any_link, unload_dataset},
    {&model.DatasetAlias, any_link, unload_used_dataset_alias},
};

void unload_jcl_dd(unload_context& context, record_ref dd_name) {
  unload_partners(context, dd_name, dd_rules);
  delete_object(context, dd_name, "JCLDd");
}

constexpr partner_rule construct_rules[] = {
    {&model.JCLJob, any_link, unload_jcl_member},
    {&model.JCLProcedure, any_link, unload_jcl_member},
    {&model.JCLDDName, any_link, unload_jcl_dd},
    {&model.JCLStep, any_link, unload_jcl_step},
    {&model.UnqualifiedJCLJob, any_link, delete_if_unreferenced, "UQJCLJob/Proc"},
    {&model.UnqualifiedJCLProcedure, any_link, delete_if_unreferenced, "UQJCLJob/Proc"},
};

}  // namespace

void unload_jcl_construct(unload_context& context, record_ref construct) {
  unload_construct_then_partners(context, construct, construct_rules);
}

}  // namespace qrx
