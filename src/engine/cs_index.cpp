#include "engine/cs_index.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>

#include "engine/cs_btsplit.h"
#include "engine/cs_definitions.h"
#include "engine/cs_pages.h"
#include "engine/cs_updates.h"

namespace qrx {
namespace {

// Gives the type an index that is one empty leaf.
std::optional<dbkey> cs_btnewroot(cs_handle* db, const cs_typedesc* type) {
  if (type->definition == 0) return fail(cs_code::bad_argument, std::nullopt);
  const cs_page* page = cs_newindexpage(db);
  if (page == nullptr || !cs_btsetroot(db, type, page->base)) return std::nullopt;
  return page->base;
}

bool cs_btaddcounts(cs_handle* db, const search_path& path, int change) {
  return std::ranges::all_of(path, [&](const path_step& step) {
    return cs_btaddcount(db, step.node, step.child, change);
  });
}

dbkey_list records_at(const index_draft& leaf, std::size_t position) {
  dbkey_list records;
  append_records(leaf.entries[position], records);
  return records;
}

void add_record(index_draft& leaf, std::size_t position, dbkey record) {
  dbkey_list records = records_at(leaf, position);
  records.push_back(record);
  set_records(leaf, position, records);
}

// The leaf has room for the entry to grow into a list, or for a list to grow.
bool cs_btdupadd(cs_handle* db, index_draft& leaf, std::size_t position, dbkey record) {
  add_record(leaf, position, record);
  return write_index_page(db, leaf);
}

// The leaf is split in the middle, and the record added in the half that holds its name.
bool cs_btdupsplit(index_update& update, index_draft& leaf, std::size_t position, dbkey record) {
  add_record(leaf, position, record);
  return cs_btsplit(update, leaf, leaf.entries.size() / 2);
}

// Adds a record to those that have the name already. A leaf that is nearly full is split, unless
// that name is all it has.
bool cs_btdups(index_update& update, const search_result& at, dbkey record) {
  index_draft leaf = draft_of(at.leaf);
  if (free_bytes(at.leaf.frame) >= list_start_size || leaf.entries.size() == 1) {
    return cs_btdupadd(update.db, leaf, at.place.position, record);
  }
  return cs_btdupsplit(update, leaf, at.place.position, record);
}

bool add_name(index_update& update, const search_result& at, const index_entry& entry) {
  index_draft leaf = draft_of(at.leaf);
  return cs_btaddcounts(update.db, update.path, +1) &&
         cs_btputentry(update, leaf, at.place.position, entry);
}

// Pages are never merged or freed, so a leaf may end up empty.
bool cs_btdelentry(cs_handle* db, const search_result& at, dbkey record) {
  index_draft leaf = draft_of(at.leaf);
  dbkey_list records = records_at(leaf, at.place.position);
  if (std::ranges::find(records, record) == records.end()) return fail(cs_code::not_found);
  records.keep_if([&](dbkey other) { return other != record; });
  if (!records.empty()) {
    set_records(leaf, at.place.position, records);
    return write_index_page(db, leaf);
  }
  erase_entry(leaf, at.place.position);
  return write_index_page(db, leaf) && cs_btaddcounts(db, at.path, -1);
}

}  // namespace

bool cs_btinsert(cs_handle* db, const cs_typedesc* type, dbkey record, std::string_view key) {
  std::optional<dbkey> root = current_index_root(db, type);
  if (root == dbkey{0}) root = cs_btnewroot(db, type);
  if (!root) return false;
  std::optional<search_result> at = cs_btsearch(db, *root, key, index_access::update);
  if (!at) return false;

  index_update update{db, type, std::move(at->path)};
  const bool entered = at->place.found ? cs_btdups(update, *at, record)
                                       : add_name(update, *at, {.key = key, .target = record});
  if (entered) ++type_for_update(db, type).index_entries;
  return entered;
}

bool cs_btdelete(cs_handle* db, const cs_typedesc* type, dbkey record, std::string_view key) {
  const std::optional<dbkey> root = current_index_root(db, type);
  if (!root) return false;
  if (*root == 0) return fail(cs_code::not_found);
  const std::optional<search_result> at = cs_btsearch(db, *root, key, index_access::update);
  if (!at) return false;
  if (!at->place.found) return fail(cs_code::not_found);
  if (!cs_btdelentry(db, *at, record)) return false;
  --type_for_update(db, type).index_entries;
  return true;
}

}  // namespace qrx
