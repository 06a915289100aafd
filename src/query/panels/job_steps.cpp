#include "query/panels/job_steps.h"

#include "query/dd_statements.h"
#include "query/object_arrays.h"
#include "repository/component_model.h"
#include "repository/navigation.h"
#include "support/kr_tree.h"

namespace qrx {
namespace {

const auto& model = component_schema;

}  // namespace

dbkey owning_member(cs_handle* db, dbkey job_or_step) {
  const entity_type_handle type = type_of(db, job_or_step);
  if (type == nullptr) return 0;
  return type == model.JCLJob ? job_or_step : first_related(db, job_or_step, model.isDefinedBy);
}

std::vector<executed_record> executed_records(cs_handle* db, dbkey step) {
  std::vector<executed_record> records;
  for (const dbkey executed : related(db, step, model.executes)) {
    const entity_type_handle type = type_of(db, executed);
    const dbkey_list contents = related(db, executed, model.contains);
    if (type == nullptr || contents.failed()) continue;
    const bool stays = type == model.SourceFile || contents.empty();
    records.push_back({.shown = stays ? executed : contents.first(), .is_program = !stays});
  }
  return records;
}

relation_type_handle opening_relation(cs_handle* db, dbkey file) {
  for (const relation_type_handle opening : {model.opensInput, model.opensOutput, model.opensIO}) {
    if (has_related(db, file, opening->inverse)) return opening;
  }
  return nullptr;
}

std::vector<opened_file> files_opened_in_step(cs_handle* db, dbkey step, dbkey program) {
  std::vector<opened_file> files;
  for (const dbkey file : related(db, program, model.defines)) {
    if (!assignment_defined_by(db, step, file)) continue;
    if (const auto* opening = opening_relation(db, file)) files.push_back({file, opening});
  }
  return files;
}

dbkey_list heads_without_joblib(cs_handle* db, dbkey_list dds) {
  replace_by_concatenation_head(db, dds);
  drop_joblib_dds(db, dds);
  return dds;
}

dbkey_list dds_of_step(cs_handle* db, dbkey step, dbkey_list dds) {
  dds.keep_if([&](dbkey dd) { return key_tail_matches(db, step, dd); });
  return dds;
}

dbkey_list concatenated_datasets(cs_handle* db, dbkey dd) {
  return add_concatenated_references(db, related(db, dd, model.references), dd);
}

dbkey_list datasets_in_name_order(cs_handle* db, const dbkey_list& records) {
  const kr_tree names = kr_tinit();
  for (const dbkey record : records) {
    if (const auto name = read_record_key(db, record)) kr_tstore(names.get(), *name);
  }
  return find_datasets_by_names(db, names.get());
}

}  // namespace qrx
