#include "programs/unload/construct_chains.h"

#include "programs/unload/handlers.h"
#include "repository/component_keys.h"
#include "repository/component_model.h"

namespace qrx {
namespace {

const auto& model = component_schema;

void delete_construct_type(unload_context& context, record_ref construct) {
  const record_ref type = first_related(context, construct, model.isIdentifiedAs);
  if (type.key != 0 && !is_lasting_type(key_of(context, type))) {
    delete_object(context, type, "ConstructType");
  }
}

}  // namespace

record_list chain_starts(const unload_context& context) {
  const file_chains chains = handler_of(context.kind).chains;
  if (chains == file_chains::every) return related(context, context.source_file, model.hasNext);
  record_list owners;
  if (chains == file_chains::first) owners = {context.source_file};
  if (chains == file_chains::one_per_program) {
    owners = related(context, context.source_file, model.contains);
  }
  record_list starts;
  for (const record_ref owner : owners) {
    const record_ref start = first_related(context, owner, model.hasNext);
    if (start.key != 0) starts.push_back(start);
  }
  return starts;
}

bool is_lasting_type(std::string_view type_key) {
  return type_key.starts_with(data_item_type) || type_key.starts_with(paragraph_header_type);
}

record_list lasting_types(const unload_context& context) {
  const auto find_type = [&](std::string_view word) {
    return find_record(context, model.ConstructType, construct_type_key(word, context.file_code));
  };
  return {find_type(data_item_type), find_type(paragraph_header_type)};
}

record_list adjacent_expansions(const unload_context& context, record_ref construct,
                                relation_type_handle direction) {
  record_list run = chain_from(context, construct, direction, [&](record_ref next) {
    return first_related(context, next, model.isExpandedFrom).key != 0;
  });
  run.keep_if([&](record_ref member) { return member.key != construct.key; });
  return run;
}

void unload_constructs(unload_context& context, const record_list& constructs) {
  const unload_handler& handler = handler_of(context.kind);
  for (const record_ref construct : constructs) {
    // A chain that runs in a circle may lead back to the file.
    if (construct.key == context.source_file.key) continue;
    delete_construct_type(context, construct);
    handler.unload_construct(context, construct);
  }
  for (const record_ref type : lasting_types(context))
    delete_object(context, type, "ConstructType");
}

void unload_construct_chain(unload_context& context, record_ref first) {
  if (first.key != 0) unload_constructs(context, chain_from(context, first, model.hasNext));
}

void unload_file_chains(unload_context& context, std::string_view file_word) {
  expected_partner(context, context.source_file, model.hasNext, "Construct", file_word);
  for (const record_ref start : chain_starts(context)) unload_construct_chain(context, start);
}

}  // namespace qrx
