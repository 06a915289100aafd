/*
 * Reads what a step executes and which files a program opens, for the panels that walk through
 * jobs. The step_reader that callers pass in keeps both answers by record, so repeated programs
 * cost one read. The DDs of an opened file are grouped by step key when the program is read;
 * dds_of_step later picks out one step's group.
 */
#include "query/panels/job_steps.h"

#include <optional>

#include "query/dd_statements.h"
#include "query/object_arrays.h"
#include "repository/component_model.h"
#include "repository/navigation.h"
#include "support/kr_tree.h"

namespace qrx {
namespace {

const auto& model = component_schema;

// One that cannot be read shows record 0.
executed_record read_executed(cs_handle* db, dbkey executed) {
  const entity_type_handle type = type_of(db, executed);
  // A source file is shown as it is, even if it has contents. Another record is replaced by the
  // first thing it contains and counts as a program; if it contains nothing, it is shown itself
  // and does not count as one.
  if (type == model.SourceFile) return {executed};
  const dbkey_list contents = related(db, executed, model.contains);
  if (type == nullptr || contents.failed()) return {};
  if (contents.empty()) return {executed};
  return {.shown = contents.first(), .is_program = true};
}

// Null for a file that is never opened.
relation_type_handle opening_relation(cs_handle* db, dbkey file) {
  // The order decides for a file that is opened in several ways: one opened for both input and
  // output counts as opensInput. The inverse is used because the search starts from the file.
  for (const relation_type_handle opening : {model.opensInput, model.opensOutput, model.opensIO}) {
    if (has_related(db, file, opening->inverse)) return opening;
  }
  return nullptr;
}

dds_by_step group_by_step(cs_handle* db, const dbkey_list& dds) {
  dds_by_step groups;
  for (const dbkey dd : dds) {
    // A DD without a step key goes into no group, so the lookup by step cannot find it.
    if (const auto step_key = step_key_of_dd(db, dd)) groups[*step_key].push_back(dd);
  }
  return groups;
}

std::vector<opened_file> read_opened_files(cs_handle* db, dbkey program) {
  std::vector<opened_file> files;
  for (const dbkey file : related(db, program, model.defines)) {
    const relation_type_handle opening = opening_relation(db, file);
    if (opening == nullptr) continue;
    const dbkey_list dds = related(db, file, model.isAssignedTo);
    // A copy, because both forms are kept: all the DDs, and the list with concatenations replaced
    // by their heads.
    dbkey_list heads = dds;
    replace_by_concatenation_head(db, heads);
    files.push_back({file, opening, group_by_step(db, dds), group_by_step(db, heads)});
  }
  return files;
}

}  // namespace

dbkey owning_member(cs_handle* db, dbkey job_or_step) {
  const entity_type_handle type = type_of(db, job_or_step);
  // Type null means that the record cannot be read, which must not be taken for a step.
  if (type == nullptr) return 0;
  return type == model.JCLJob ? job_or_step : first_related(db, job_or_step, model.isDefinedBy);
}

std::vector<executed_record> executed_records(step_reader& reader, dbkey step) {
  std::vector<executed_record> records;
  for (const dbkey executed : related(reader.db, step, model.executes)) {
    const executed_record& record =
        read_once(reader.executed, executed, [&] { return read_executed(reader.db, executed); });
    // Record 0 marks something unreadable. It stays in the reader's store, so it is not read
    // again, but callers do not see it.
    if (record.shown != 0) records.push_back(record);
  }
  return records;
}

// The reference points into the reader's store, so the reader must outlive its use.
const std::vector<opened_file>& opened_files(step_reader& reader, dbkey program) {
  return read_once(reader.files_of_program, program,
                   [&] { return read_opened_files(reader.db, program); });
}

dbkey_list heads_without_joblib(cs_handle* db, dbkey_list dds) {
  replace_by_concatenation_head(db, dds);
  drop_joblib_dds(db, dds);
  return dds;
}

dbkey_list dds_of_step(cs_handle* db, dbkey step, dbkey_list dds) {
  // Tests the keys one by one, for lists that have not been grouped.
  dds.keep_if([&](dbkey dd) { return key_tail_matches(db, step, dd); });
  return dds;
}

dbkey_list dds_of_step(cs_handle* db, dbkey step, const dds_by_step& dds) {
  const std::optional<std::string> key = read_record_key(db, step);
  // A step whose key cannot be read, or that has no group, gives an empty list.
  const auto own = key ? dds.find(*key) : dds.end();
  return own != dds.end() ? own->second : dbkey_list{};
}

dbkey_list concatenated_datasets(cs_handle* db, dbkey dd) {
  return add_concatenated_references(db, related(db, dd, model.references), dd);
}

// Takes the records apart into names and looks the datasets up again from the tree of names, so
// the result follows the names and not the order of the records. A record without a readable key
// is left out.
dbkey_list datasets_in_name_order(cs_handle* db, const dbkey_list& records) {
  const kr_tree names = kr_tinit();
  for (const dbkey record : records) {
    if (const auto name = read_record_key(db, record)) kr_tstore(names.get(), *name);
  }
  return find_datasets_by_names(db, names.get());
}

}  // namespace qrx
