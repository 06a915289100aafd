// Files that hold COBOL programs.
#include <algorithm>

#include "loader/placeholders.h"
#include "platform/dos/paths.h"
#include "programs/unload/cobol.h"
#include "programs/unload/construct_chains.h"
#include "programs/unload/file_records.h"
#include "programs/unload/handlers.h"
#include "programs/unload/shared_objects.h"
#include "programs/unload/usage.h"
#include "repository/component_data.h"
#include "repository/component_model.h"
#include "repository/components.h"

namespace qrx {
namespace {

const auto& model = component_schema;

void unload_called_program(unload_context& context, const link_ref& link) {
  if (!is_over(link, model.hasInstances)) unlink_unqualified_program(context, link);
}

constexpr partner_rule program_rules[] = {
    {&model.FileDescription, any_link, unload_file_description},
    {&model.UnqualifiedProgram, any_link, unload_called_program},
    {&model.UnqualifiedBMSMap, any_link, unlink_and_release, "UBMSMap"},
    {&model.UnqualifiedBMSMapset, any_link, unlink_and_release, "UBMSMapset"},
    {&model.FCTDDName, any_link, release_fct_dd_name},
    {&model.CICSTransaction, any_link, unlink_and_release, "Transaction"},
    {&model.SourceFile, any_link, delete_if_sole_user, "SourceFile"},
};

void unload_declarations(unload_context& context, const record_list& declarations,
                         std::int32_t program_code) {
  for (const record_ref declared : declarations) {
    if (is_of_type(context, declared, model.DataField)) {
      unload_literals(context, declared, model.hasValue);
      delete_instance(context, declared, "DataField");
    } else if (is_of_type(context, declared, model.UnresolvedObject) &&
               !is_used_by_other_program(context, declared, program_code)) {
      delete_object(context, declared, "UnresolvedObject");
    }
  }
}

// Leaves the bare `Program` in its file, which is how a second unload would know a program file.
void unload_program(unload_context& context, record_ref program) {
  const record_ref first_construct = first_related(context, program, model.hasNext);
  const record_ref twin = first_related(context, program, model.isInstanceOf);
  const record_list declarations = related(context, program, model.declares);
  const std::int32_t program_code = granted_program_code(context, program);
  delete_object(context,
                expected_partner(context, program, model.isGranted, "ProgramCode", "Program"),
                "ProgramCode");
  unload_partners(context, program, program_rules);
  unload_literals(context, program, model.references);
  // In their own order: deleting the fields first would search these many links for each of them.
  for (const link_ref& link : links_of(context, program)) {
    if (link.relation != model.isContainedIn) remove_link(context, link);
  }
  // Before the chain too, because nothing would lead a second unload to the twin.
  unload_unqualified_program(context, twin);
  unload_declarations(context, declarations, program_code);
  unload_construct_chain(context, first_construct);
  unload_unqualified_program(context, twin);
}

// Named like the file without its extension. None when the file's name has none, when another
// loaded file has that name, or when the database lacks the mark.
record_ref make_placeholder(unload_context& context) {
  if (find_missing_mark(context).key == 0) return {};
  const std::string_view name = dos::stem(context.file_name);
  const record_ref existing = find_record(context, model.SourceFile, name);
  if (saw_fault(context.faults) || existing.key == context.source_file.key) return {};
  if (existing.key == 0) {
    return refer_to(context,
                    store_marked_missing(context.db, model.SourceFile, name, encode_counter(0)));
  }
  if (is_missing_component(context.db, existing.key)) return existing;
  kr_msg_log(message::create_failed, severity::error,
             {model.SourceFile->name, name, cs_code::duplicate, here()});
  return {};
}

// A program that a job step still runs lives on as a missing component, which takes over the links
// of other files. Without a placeholder they stay with the file.
//
// Taken over, they go from the file: a file that an interrupted unload leaves with them would
// otherwise stay for them too, beside the placeholder, when the next unload finishes the work.
void keep_placeholder_if_executed(unload_context& context) {
  const link_ref_list links = links_of(context, context.source_file);
  const auto is_execution = [](const link_ref& link) { return is_over(link, model.isExecutedBy); };
  if (std::ranges::none_of(links, is_execution)) return;
  const record_ref placeholder = make_placeholder(context);
  if (placeholder.key == 0) return;
  for (const link_ref& link : links) {
    if (is_over(link, model.identifies) || link.relation == model.contains) continue;
    add_link(context, {placeholder, link.relation, link.partner});
    remove_link(context, link);
  }
}

}  // namespace

void unload_program_file(unload_context& context) {
  expected_partner(context, context.source_file, model.contains, "Program", "File");
  const record_list programs = related(context, context.source_file, model.contains);
  for (const record_ref program : programs) unload_program(context, program);
  delete_line_numbers(context);
  delete_file_code(context);
  keep_placeholder_if_executed(context);
  for (const record_ref program : programs) delete_object(context, program, "Program");
  unload_file_type(context);
  delete_source_file_record(context);
}

}  // namespace qrx
