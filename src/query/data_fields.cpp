/*
 * Answers questions about data fields by following relations of the component model from record to
 * record. `data_name_instances` goes from a name to its instances and narrows them to the programs
 * in which the key has a meaning, which for a copybook key come from
 * `program_codes_including_copybook`. The filters change the caller's list in place, and
 * `data_field_structure` adds to the caller's tree.
 */
#include "query/data_fields.h"

#include <utility>

#include "engine/cs_records.h"
#include "query/grouping.h"
#include "query/object_arrays.h"
#include "repository/component_keys.h"
#include "repository/component_model.h"
#include "repository/components.h"
#include "repository/navigation.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

const auto& model = component_schema;

// The programs in which a qualified key has a meaning.
std::optional<std::vector<std::string>> program_codes_of_key(cs_handle* db, std::string_view key) {
  const std::optional<std::string_view> program_code = key_program_code(key);
  if (!program_code) return std::nullopt;
  if (*program_code != outside_any_program) return std::vector{std::string(*program_code)};
  return program_codes_including_copybook(db, key_file_code(key).value_or(""));
}

}  // namespace

dbkey_list data_name_instances(cs_handle* db, std::string_view key) {
  const dbkey name = cs_find(db, model.UnqualifiedDataField, cut_at_first_blank(key));
  const auto codes = program_codes_of_key(db, key);
  // Only an unknown name or an absent list of codes fails. A copybook that no program includes
  // gives an empty list of codes and goes on.
  if (name == 0 || !codes) return dbkey_list::failure();
  dbkey_list fields = related(db, name, model.hasInstances);
  keep_program_codes(db, fields, *codes);
  return fields;
}

std::optional<std::vector<std::string>> program_codes_including_copybook(
    cs_handle* db, std::string_view file_code) {
  const dbkey_list programs =
      related(db, file_of_code(db, file_code), model.isIncludedBy, model.Program);
  if (programs.failed()) return std::nullopt;
  std::vector<std::string> codes;
  for (const dbkey program : programs) {
    // The code is the key of the record that `isGranted` leads to. A program for which it cannot
    // be read is left out without failing the rest.
    if (auto code = read_record_key(db, first_related(db, program, model.isGranted))) {
      codes.push_back(std::move(*code));
    }
  }
  return codes;
}

void keep_used_fields(cs_handle* db, dbkey_list& fields) {
  fields.keep_if([&](dbkey field) {
    return has_related(db, field, model.isModifiedBy) ||
           has_related(db, field, model.isReferencedBy);
  });
}

void drop_filler_fields(cs_handle* db, dbkey_list& fields) {
  // Only records of type `DataField` are tested, and only by their first word: `Filler X` goes,
  // while a record of another type with that name stays.
  fields.keep_if([&](dbkey field) {
    const std::optional<cs_record> record = read_record(db, field);
    return record && !(record->type == model.DataField &&
                       equal_ignoring_case(cut_at_first_blank(record->name), "FILLER"));
  });
}

dbkey parent_of_88_level(cs_handle* db, dbkey condition) {
  return first_related(db, condition, model.is88LevelOf);
}

bool data_field_structure(cs_handle* db, result_tree& tree, dbkey field) {
  result_tree_node* node = record_node(db, tree, field);
  if (node == nullptr) return false;
  for (const relation_type_handle relation :
       {model.hasMember, model.has88Level, model.isRedefinedBy, model.indexes}) {
    // With `hasMember`, this line adds the field's members and the next one the group that holds
    // the field.
    add_related_under(db, *node, field, relation);
    add_related_under(db, *node, field, relation->inverse);
  }
  return true;
}

}  // namespace qrx
