#include "repository/record_access.h"

#include <algorithm>
#include <utility>

#include "engine/cs_dictionary.h"
#include "engine/cs_records.h"
#include "engine/cs_scans.h"
#include "repository/navigation.h"

namespace qrx {
namespace {

const cs_typedesc* find_type_of_kind(const cs_handle* db, std::string_view name, type_kind kind) {
  const cs_typedesc* type = db != nullptr ? find_type_descriptor(db, name) : nullptr;
  return type != nullptr && type->kind == kind ? type : nullptr;
}

std::vector<std::string_view> list_type_names(const cs_handle* db, type_kind kind) {
  std::vector<std::string_view> names;
  if (db == nullptr) return names;
  for (const cs_typedesc* type : cs_loadedtypes(db)) {
    if (type->kind == kind && !type->name.starts_with("SYS")) names.push_back(type->name);
  }
  return names;
}

// The name of a record that an index of the type lists. Nothing, and a record lost, when it cannot
// be read or is of another type.
std::optional<std::string> indexed_name(cs_handle* db, dbkey record, entity_type_handle type) {
  std::optional<cs_record> found = cs_findpos(db, record);
  if (found && found->type == type) return std::move(found->name);
  count_lost_record();
  return std::nullopt;
}

dbkey_list lost_listing() {
  count_lost_record();
  return dbkey_list::failure();
}

}  // namespace

entity_type_handle find_entity_type(const cs_handle* db, std::string_view name) {
  return find_type_of_kind(db, name, type_kind::entity);
}

std::vector<std::string_view> list_entity_type_names(const cs_handle* db) {
  return list_type_names(db, type_kind::entity);
}

std::vector<std::string_view> list_relation_type_names(const cs_handle* db) {
  return list_type_names(db, type_kind::relation);
}

dbkey_list list_records_of_type(cs_handle* db, std::string_view type_name) {
  dbkey_list records = cs_findidx(db, type_name);
  const entity_type_handle type = find_entity_type(db, type_name);
  if (type == nullptr || records.failed()) return records;
  std::string previous;
  for (const dbkey record : records) {
    std::optional<std::string> name = indexed_name(db, record, type);
    if (!name || *name < previous) return lost_listing();
    previous = std::move(*name);
  }
  std::vector<dbkey> sorted(records.begin(), records.end());
  std::ranges::sort(sorted);
  if (std::ranges::adjacent_find(sorted) != sorted.end()) return lost_listing();
  return records;
}

bool check_indexed_type(cs_handle* db, dbkey record, entity_type_handle type) {
  return indexed_name(db, record, type).has_value();
}

dbkey find_record_by_type_name(cs_handle* db, std::string_view type_name, std::string_view key) {
  const entity_type_handle type = find_entity_type(db, type_name);
  return type != nullptr ? cs_find(db, type, key) : 0;
}

dbkey_list list_related_records(cs_handle* db, std::string_view type_name, std::string_view key,
                                std::string_view relation_name) {
  const relation_type_handle relation = find_type_of_kind(db, relation_name, type_kind::relation);
  const dbkey record = find_record_by_type_name(db, type_name, key);
  if (relation == nullptr || record == 0) return dbkey_list::failure();
  return related(db, record, relation);
}

std::string cut_to_field(std::string_view text, std::size_t size) {
  return std::string(text.substr(0, size > 0 ? size - 1 : 0));
}

std::optional<record_description> describe_record(cs_handle* db, dbkey record,
                                                  std::size_t type_name_size,
                                                  std::size_t key_size) {
  const std::optional<cs_record> found = cs_findpos(db, record);
  if (!found) return std::nullopt;
  return record_description{.type_name = cut_to_field(found->type->name, type_name_size),
                            .key = cut_to_field(found->name, key_size)};
}

}  // namespace qrx
