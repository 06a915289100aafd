#include "query/storage_overlap.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "query/predicates.h"
#include "repository/component_data.h"
#include "repository/component_model.h"
#include "repository/navigation.h"
#include "support/kr_tree.h"

namespace qrx {
namespace {

const auto& model = component_schema;

// Adds each of the fields followed by its members of all levels. No field in `opened` is looked
// into again.
void add_with_members(cs_handle* db, const dbkey_list& fields, dbkey_chain& chain,
                      std::unordered_set<dbkey>& opened) {
  std::vector<dbkey> pending;
  push_reversed(pending, fields);
  while (!pending.empty()) {
    const dbkey field = pending.back();
    pending.pop_back();
    add_to_chain(chain, field);
    if (opened.insert(field).second) push_reversed(pending, related(db, field, model.hasMember));
  }
}

}  // namespace

std::optional<storage_range> data_field_range(cs_handle* db, dbkey field) {
  const std::optional<data_field_data> data = read_data_field(db, field);
  if (!data) return std::nullopt;
  return storage_range{data->storage_offset, data->storage_offset + data->storage_length - 1};
}

bool ranges_overlap(storage_range a, storage_range b) {
  return std::max(a.start, b.start) <= std::min(a.end, b.end);
}

dbkey top_data_field(cs_handle* db, dbkey field) {
  std::unordered_set<dbkey> passed{field};
  while (true) {
    const dbkey_list groups = related(db, field, model.isMemberOf);
    if (groups.failed()) return 0;
    const dbkey group = groups.first();
    if (!is_data_field(db, group) || !passed.insert(group).second) return field;
    field = group;
  }
}

void collect_field_family(cs_handle* db, dbkey field, dbkey_chain& chain, redefinitions others) {
  const dbkey_list members = related(db, field, model.hasMember);
  if (members.failed()) return;
  std::unordered_set<dbkey> opened{field};
  add_with_members(db, members, chain, opened);
  if (others == redefinitions::left_out) return;
  add_with_members(db, related(db, field, model.redefines), chain, opened);
  add_with_members(db, related(db, field, model.isRedefinedBy), chain, opened);
}

void keep_overlapping_cells(cs_handle* db, dbkey field, dbkey_chain& chain) {
  const std::optional<storage_range> own = data_field_range(db, field);
  if (!own) return;
  dbkey_chain kept;
  bool keep_the_rest = false;
  for (const dbkey other : chain.records) {
    if (!keep_the_rest) {
      const std::optional<storage_range> range = data_field_range(db, other);
      if (range && (other == field || !ranges_overlap(*own, *range))) continue;
      keep_the_rest = !range;
    }
    add_to_chain(kept, other);
  }
  chain = std::move(kept);
}

dbkey_list overlapping_data_fields(cs_handle* db, dbkey field) {
  const dbkey top = top_data_field(db, field);
  if (top == 0) return dbkey_list::failure();
  dbkey_chain family;
  add_to_chain(family, top);
  collect_field_family(db, top, family, redefinitions::included);
  keep_overlapping_cells(db, field, family);
  return chain_to_array(std::move(family));
}

bool drop_overlapping_fields(cs_handle* db, dbkey field, dbkey_list& fields) {
  const std::optional<storage_range> found = data_field_range(db, field);
  if (!found) return false;
  fields.keep_if([db, own = *found](dbkey other) {
    const std::optional<storage_range> range = data_field_range(db, other);
    return range && !ranges_overlap(own, *range);
  });
  return true;
}

dbkey_list expand_overlapping_fields(cs_handle* db, const dbkey_list& fields) {
  if (fields.failed()) return dbkey_list::failure();
  const kr_tree by_decimal = kr_tinit();
  const auto add = [&](dbkey field) {
    kr_tstore_value(by_decimal.get(), std::to_string(field), field);
  };
  for (const dbkey field : fields) {
    add(field);
    for (const dbkey other : overlapping_data_fields(db, field)) add(other);
  }
  dbkey_list expanded;
  for (const KR_TNODE& entry : nodes_of(by_decimal.get())) {
    expanded.push_back(node_value<dbkey>(entry));
  }
  return expanded;
}

}  // namespace qrx
