/*
 * Gives the queries their operations on lists of records: joining, lookup by key, filtering and
 * tests for membership. The filters share one pattern, a `keep_if` whose predicate asks the
 * database about the record at hand, so a filter costs reads in proportion to the list. A
 * `dbkey_chain` holds the same records twice, in a list for their order and in a set for quick
 * lookup. The two must change together, so records should enter only through `add_to_chain`.
 */
#include "query/object_arrays.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "engine/cs_records.h"
#include "query/key_decoding.h"
#include "repository/component_keys.h"
#include "repository/component_model.h"
#include "repository/navigation.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

const auto& model = component_schema;

}  // namespace

dbkey_list single_object_array(dbkey record) {
  return record != 0 ? dbkey_list{record} : dbkey_list{};
}

dbkey_list object_and_instances(cs_handle* db, dbkey record) {
  // If the instances cannot be read, the result is failed and not a list of the record alone.
  return concat_object_arrays({record}, related(db, record, model.hasInstances));
}

dbkey_list object_and_unresolved(cs_handle* db, dbkey record) {
  return concat_object_arrays({record}, related(db, record, model.hasUnresolved));
}

dbkey_list concat_object_arrays(dbkey_list first, const dbkey_list& second) {
  // Checked before the append, so that half a result never passes for a whole one.
  if (first.failed() || second.failed()) return dbkey_list::failure();
  first.append(second);
  return first;
}

dbkey_list related_components(cs_handle* db, dbkey record, relation_type_handle relation) {
  dbkey_list partners = related(db, record, relation);
  drop_records_of_type(db, partners, model.Construct);
  return partners;
}

dbkey_list find_records_by_keys(cs_handle* db, entity_type_handle type, const KR_TREE* keys) {
  if (db == nullptr || type == nullptr || keys == nullptr) return dbkey_list::failure();
  dbkey_list records;
  for (const KR_TNODE& entry : nodes_of(keys)) {
    // A key without a record is skipped, so the result can be shorter than the tree, and positions
    // in the two need not agree.
    if (const dbkey record = cs_find(db, type, entry.key)) records.push_back(record);
  }
  return records;
}

dbkey_list find_datasets_by_names(cs_handle* db, const KR_TREE* names) {
  if (db == nullptr || names == nullptr) return dbkey_list::failure();
  dbkey_list datasets;
  for (const KR_TNODE& entry : nodes_of(names)) {
    dbkey dataset = cs_find(db, model.Dataset, entry.key);
    // Tried only when there is no `Dataset`, so a name that is both gives the `Dataset`.
    if (dataset == 0) dataset = cs_find(db, model.DatasetAlias, entry.key);
    if (dataset != 0) datasets.push_back(dataset);
  }
  return datasets;
}

void keep_records_of_type(cs_handle* db, dbkey_list& records, entity_type_handle type) {
  records.keep_if([&](dbkey record) { return is_of_type(db, record, type); });
}

void drop_records_of_type(cs_handle* db, dbkey_list& records, entity_type_handle type) {
  records.keep_if([&](dbkey record) {
    const entity_type_handle found = type_of(db, record);
    // Without the null test a record that cannot be read would count as being of another type and
    // stay in the list.
    return found != nullptr && found != type;
  });
}

void drop_digit_keys(cs_handle* db, dbkey_list& records) {
  records.keep_if([&](dbkey record) {
    const std::optional<std::string> key = read_record_key(db, record);
    // A record with an empty key is kept. The test for empty must come first, because `front` may
    // not be called on an empty string.
    return key && (key->empty() || !is_digit(key->front()));
  });
}

void keep_instances(cs_handle* db, dbkey_list& records) {
  records.keep_if([&](dbkey record) { return has_related(db, record, model.isInstanceOf); });
}

void keep_program_members(cs_handle* db, dbkey_list& records) {
  records.keep_if([&](dbkey record) {
    const std::optional<std::string> code = record_program_code(db, record);
    return code && *code != outside_any_program;
  });
}

void keep_program_codes(cs_handle* db, dbkey_list& records, std::span<const std::string> codes) {
  // The views point into the caller's strings, which must stay unchanged during the call. The set
  // spares a scan of all the codes for each record.
  const std::unordered_set<std::string_view> wanted(codes.begin(), codes.end());
  records.keep_if([&](dbkey record) {
    const std::optional<std::string> code = record_program_code(db, record);
    return code && wanted.contains(*code);
  });
}

std::size_t count_objects(const dbkey_list& records) { return records.size(); }

bool array_contains(std::span<const dbkey> records, dbkey record) {
  return std::ranges::find(records, record) != records.end();
}

bool arrays_intersect(std::span<const dbkey> a, std::span<const dbkey> b) {
  // Compares pair by pair, so the work can grow with the product of both sizes. If either list is
  // empty the answer is false.
  return std::ranges::find_first_of(a, b) != a.end();
}

bool add_to_chain(dbkey_chain& chain, dbkey record) {
  // The set decides and the list follows: adding 5, 7 and 5 again leaves 5, 7 and returns false
  // the third time. As 0 is turned away before the insert, it never becomes a member.
  if (record == 0 || !chain.members.insert(record).second) return false;
  chain.records.push_back(record);
  return true;
}

bool chain_contains(const dbkey_chain& chain, dbkey record) {
  return chain.members.contains(record);
}

// The chain is taken by value: a caller that moves it in gives it up and saves the copy, any other
// keeps its own.
dbkey_list chain_to_array(dbkey_chain chain) { return std::move(chain.records); }

bool name_list_contains(std::string_view name, const name_list& names) {
  return string_list_contains(names, name);
}

bool string_list_contains(std::span<const std::string> texts, std::string_view text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

}  // namespace qrx
