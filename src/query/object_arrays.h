// Sets of records, as the queries pass them around. A failed list stays failed through everything
// here. Filters work in place, keep the order, and drop the records that cannot be read.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/cs_types.h"
#include "support/kr_tree.h"

namespace qrx {

dbkey_list single_object_array(dbkey record);

// The record, then its instances; the record, then the unresolved names that may mean it.
dbkey_list object_and_instances(cs_handle* db, dbkey record);
dbkey_list object_and_unresolved(cs_handle* db, dbkey record);

// Failed when either is. Duplicates stay.
dbkey_list concat_object_arrays(dbkey_list first, const dbkey_list& second);

// The record's partners over a relation, without the constructs.
dbkey_list related_components(cs_handle* db, dbkey record, relation_type_handle relation);

// The records that the tree's keys name, in key order. A name that is no `Dataset` may be a
// `DatasetAlias`.
dbkey_list find_records_by_keys(cs_handle* db, entity_type_handle type, const KR_TREE* keys);
dbkey_list find_datasets_by_names(cs_handle* db, const KR_TREE* names);

void keep_records_of_type(cs_handle* db, dbkey_list& records, entity_type_handle type);
void drop_records_of_type(cs_handle* db, dbkey_list& records, entity_type_handle type);

// Drops the records whose keys begin with a digit.
void drop_digit_keys(cs_handle* db, dbkey_list& records);

// Keeps the records that have an unqualified twin.
void keep_instances(cs_handle* db, dbkey_list& records);

// Keep the records that lie in some program, and those that lie in one of the given programs.
void keep_program_members(cs_handle* db, dbkey_list& records);
void keep_program_codes(cs_handle* db, dbkey_list& records, std::span<const std::string> codes);

std::size_t count_objects(const dbkey_list& records);
bool array_contains(std::span<const dbkey> records, dbkey record);
bool arrays_intersect(std::span<const dbkey> a, std::span<const dbkey> b);

// For walks that go depth first: the first of the records comes to lie on top of the stack.
inline void push_reversed(std::vector<dbkey>& stack, std::span<const dbkey> records) {
  stack.insert(stack.end(), records.rbegin(), records.rend());
}

// Records in order of addition, none of them twice.
struct dbkey_chain {
  dbkey_list records;
  std::unordered_set<dbkey> members;
};

// False, and nothing is added, for 0 and for a record that the chain holds already.
bool add_to_chain(dbkey_chain& chain, dbkey record);
bool chain_contains(const dbkey_chain& chain, dbkey record);
dbkey_list chain_to_array(dbkey_chain chain);

// Names in ascending order.
using name_list = std::vector<std::string>;

bool name_list_contains(std::string_view name, const name_list& names);
bool string_list_contains(std::span<const std::string> texts, std::string_view text);

}  // namespace qrx
