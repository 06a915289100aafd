// COBOL copybooks, and what their going means to the files that include them.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "programs/unload/cobol.h"
#include "programs/unload/construct_chains.h"
#include "programs/unload/file_records.h"
#include "programs/unload/handlers.h"
#include "programs/unload/records.h"
#include "repository/component_keys.h"
#include "repository/component_model.h"
#include "repository/components.h"

namespace qrx {
namespace {

const auto& model = component_schema;

record_list copy_statements(const unload_context& context, record_ref copybook) {
  record_list includers = related(context, copybook, model.isIncludedBy);
  includers.keep_if([&](record_ref one) { return is_of_type(context, one, model.Construct); });
  return includers;
}

construct_key position_of(const unload_context& context, record_ref construct) {
  return parse_construct_key(key_of(context, construct)).value_or(construct_key{});
}

void delete_section_paragraphs(unload_context& context, record_ref first) {
  for (const record_ref construct : chain_from(context, first, model.hasNext)) {
    const record_ref declared = first_related(context, construct, model.declares);
    if (is_of_type(context, declared, model.Paragraph)) {
      delete_object(context, declared, "Paragraph");
    } else if (is_of_type(context, declared, model.Section)) {
      delete_section(context, declared);
    }
  }
}

// A procedure division that includes the copybook, directly or not, loses its sections and
// paragraphs, because the flow between them is no longer known.
void unload_copybook_includers(unload_context& context) {
  std::vector<record_ref> pending{context.source_file};
  std::set<std::int32_t> files_met{context.file_code};
  while (!pending.empty()) {
    const record_ref included = pending.back();
    pending.pop_back();
    for (const record_ref statement : copy_statements(context, included)) {
      const construct_key copy = position_of(context, statement);
      if (files_met.insert(copy.file_code).second) {
        pending.push_back(
            refer_to(context, file_of_code(context.db, std::to_string(copy.file_code))));
      }
      const record_ref header_type = find_record(
          context, model.ConstructType, construct_type_key(procedure_header_type, copy.file_code));
      const record_ref header = first_related(context, header_type, model.identifies);
      if (copy.line > position_of(context, header).line) delete_section_paragraphs(context, header);
    }
  }
}

std::string construct_type_name(const unload_context& context, record_ref construct) {
  const record_ref origin = first_related(context, construct, model.isExpandedFrom);
  return key_of(context,
                first_related(context, origin.key != 0 ? origin : construct, model.isIdentifiedAs));
}

// The field that is declared just before the data item that precedes a COPY statement.
record_ref find_declared_item_before(const unload_context& context, record_ref copy) {
  const record_list earlier = chain_from(context, copy, model.hasPrior);
  for (std::size_t at = 0; at + 1 < earlier.size(); ++at) {
    const std::string type = construct_type_name(context, earlier[at]);
    if (type.starts_with("COMMENT") || type.starts_with("COPY")) continue;
    if (!type.starts_with(data_item_type)) break;
    const record_ref item = first_related(context, earlier[at + 1], model.declares);
    if (is_of_type(context, item, model.DataField)) return item;
  }
  return {};
}

// Joins the end of one piece of a chain to the start of another. Two constructs that are still in
// one piece are left so: joining its ends would make a circle.
void rechain_construct(const unload_context& context, record_ref before, record_ref after) {
  const record_list onward = chain_from(context, before, model.hasNext);
  const record_list backward = chain_from(context, after, model.hasPrior);
  if (onward.empty() || backward.empty()) return;
  if (std::ranges::count(onward, after.key, &record_ref::key) > 0) return;
  add_link(context, {onward[onward.size() - 1], model.hasNext, backward[backward.size() - 1]});
}

void mend_includer(const unload_context& context, record_ref copy) {
  clear_group_flag(context, find_declared_item_before(context, copy),
                   group_member::field_before_copy);
  const record_ref sequel = first_related(context, copy, model.skipsTo);
  if (sequel.key == 0) return;
  rechain_construct(context, copy, sequel);
  remove_link(context, {copy, model.skipsTo, sequel});
}

// The expansion of an inner COPY statement runs up to where that statement skips to, or to where
// the outer copybook or the program goes on. It holds the expansions of still deeper copybooks too.
void unload_nested_expansion(unload_context& context, record_ref copy) {
  const record_ref sequel = first_related(context, copy, model.skipsTo);
  remove_link(context, {copy, model.skipsTo, sequel});
  if (context.in_nested_copybook) return;
  const std::int32_t outer_file = file_code_of(context, copy);
  context.in_nested_copybook = true;
  for (const record_ref construct : adjacent_expansions(context, copy, model.hasNext)) {
    if (construct.key == sequel.key || file_code_of(context, construct) == outer_file) break;
    unload_cobol_construct(context, construct);
  }
  context.in_nested_copybook = false;
}

// A program includes a copybook for as long as one of its statements does.
void unlink_including_program(const unload_context& context, const link_ref& inclusion) {
  const std::int32_t program_code = program_code_of(context, inclusion.owner);
  link_ref summary{.owner = inclusion.partner, .relation = model.isIncludedBy};
  for (const record_ref includer : related(context, summary.owner, summary.relation)) {
    if (is_of_type(context, includer, model.Program)) {
      if (granted_program_code(context, includer) == program_code) summary.partner = includer;
    } else if (includer.key != inclusion.owner.key &&
               is_of_type(context, includer, model.Construct) &&
               program_code_of(context, includer) == program_code) {
      return;
    }
  }
  remove_link(context, summary);
}

// Whether the program includes the copybook through a statement other than that one: one of its
// own, or one of another file that the program includes.
bool is_included_besides(const unload_context& context, record_ref program, record_ref copybook,
                         record_ref besides) {
  const std::int32_t program_code = granted_program_code(context, program);
  const record_list included = related(context, program, model.includes);
  const auto is_included = [&](std::int32_t file_code) {
    const dbkey file = file_of_code(context.db, std::to_string(file_code));
    return std::ranges::count(included, file, &record_ref::key) > 0;
  };
  return std::ranges::any_of(copy_statements(context, copybook), [&](record_ref statement) {
    if (statement.key == besides.key) return false;
    const std::int32_t owner = program_code_of(context, statement);
    const std::int32_t file_code = file_code_of(context, statement);
    return owner == program_code ||
           (owner == 0 && file_code != context.file_code && is_included(file_code));
  });
}

// A program that expands the copybook being unloaded includes the copybooks that it copies, for as
// long as something else of the program does not.
void release_nested_inclusion(const unload_context& context, const link_ref& inclusion) {
  // Only for the copybook's own COPY statements, not for copies of them within a program.
  if (program_code_of(context, inclusion.owner) != 0 ||
      file_code_of(context, inclusion.owner) != context.file_code) {
    return;
  }
  for (const record_ref program : related(context, context.source_file, model.isIncludedBy)) {
    if (!is_of_type(context, program, model.Program)) continue;
    const link_ref summary{program, model.includes, inclusion.partner};
    const record_list included = related(context, program, model.includes);
    if (std::ranges::count(included, inclusion.partner.key, &record_ref::key) > 0 &&
        !is_included_besides(context, program, inclusion.partner, inclusion.owner)) {
      remove_link(context, summary);
    }
  }
}

}  // namespace

void unload_included_copybook(unload_context& context, const link_ref& inclusion) {
  if (context.kind == unload_kind::cobol_copybook) release_nested_inclusion(context, inclusion);
  bool is_used_elsewhere = false;
  bool is_placeholder = false;
  for (const link_ref& link : links_of(context, inclusion.partner)) {
    const std::optional<cs_record> user = read_record(context, link.partner);
    if (!user || link.partner.key == inclusion.owner.key) continue;
    if (user->type == model.Construct || user->type == model.Program) is_used_elsewhere = true;
    if (user->type == model.SystemInfo) is_placeholder = true;
  }
  if (is_placeholder && !is_used_elsewhere) {
    delete_object(context, inclusion.partner, "SourceFile");
  } else if (!is_placeholder && context.kind == unload_kind::cobol_copybook) {
    unload_nested_expansion(context, inclusion.owner);
    unlink_including_program(context, inclusion);
  }
}

void unload_copybook_construct(unload_context& context, record_ref construct) {
  for (const record_ref expansion : related(context, construct, model.isExpandedTo)) {
    unload_cobol_construct(context, expansion);
  }
  unload_cobol_construct(context, construct);
}

void unload_copybook_file(unload_context& context) {
  const record_ref file = context.source_file;
  unload_copybook_includers(context);
  unload_file_chains(context, "File");
  delete_line_numbers(context);
  for (const record_ref copy : copy_statements(context, file)) mend_includer(context, copy);
  const bool stays = first_related(context, file, model.isIncludedBy).key != 0;
  if (stays) mark_missing(context, file);
  delete_file_code(context);
  unload_file_type(context);
  if (stays) {
    const record_ref type = first_related(context, file, model.isIdentifiedAs);
    remove_link(context, {file, model.isIdentifiedAs, type});
  } else {
    delete_source_file_record(context);
  }
}

}  // namespace qrx
