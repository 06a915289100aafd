/*
 * Reads the pages of a name index in place and edits them by rebuilding. `fetch_index_page` checks
 * a whole page first, and what reads an `index_page` afterwards relies on that check. For an edit,
 * `draft_of` copies the page, the draft's entries are changed as views into that copy, and
 * `write_index_page` lays the page out anew. `cs_btaddcount` changes a page in place instead,
 * since a new count moves nothing. Positions run from 0 to the entry count, the last one meaning
 * the tail.
 */
#include "engine/cs_index_page.h"

#include <algorithm>
#include <limits>

#include "engine/cs_pages.h"

namespace qrx {
namespace {

// The start of an entry, and a node's tail.
constexpr cs_field<dbkey> target_field{0};
constexpr cs_field<std::uint32_t> count_field{4};
constexpr std::size_t entry_head_size = 8;

// The start of a duplicate list.
constexpr cs_field<std::uint16_t> list_length_field{0};
constexpr cs_field<std::uint32_t> list_count_field{2};
constexpr std::size_t list_head_size = 6;

constexpr std::size_t tail_size(bool is_leaf) { return is_leaf ? sizeof(dbkey) : entry_head_size; }

constexpr std::size_t head_size(bool is_list) { return is_list ? list_head_size : entry_head_size; }

std::size_t list_size(byte_view entry) {
  return load_field(entry, list_length_field) * sizeof(dbkey);
}

// A leaf emptied by deletes is another case: `store_draft` writes the tail even without entries,
// so the used area then ends 4 bytes after the header.
bool lacks_tail(const index_page& page) {
  return page.is_leaf && entry_count(page) == 0 && free_offset(page.frame) == page_header_size;
}

// Where an entry or the tail begins.
std::size_t offset_of(const index_page& page, std::size_t position) {
  // Slots of lists are negative, hence the magnitude. The tail has no slot and is found backwards
  // from the end of the used area. Where `lacks_tail` holds this would point into the header, so
  // that is asked first.
  return position < entry_count(page) ? magnitude(slot_value(page.frame, position))
                                      : free_offset(page.frame) - tail_size(page.is_leaf);
}

// No record of a leaf entry is 0, the catalog's dbkey. The bytes are one whole entry.
bool check_leaf_records(byte_view entry, bool is_list) {
  if (!is_list) return load_le<dbkey>(entry, 0) != 0;
  const byte_view list = entry.last(list_size(entry));
  for (std::size_t offset = 0; offset < list.size(); offset += sizeof(dbkey)) {
    if (load_le<dbkey>(list, offset) == 0) return false;
  }
  return true;
}

// Whether the bytes are one whole entry.
bool is_entry(byte_view bytes, bool is_list) {
  if (!is_list) return bytes.size() > entry_head_size && bytes.back() == 0;
  if (bytes.size() < list_head_size || load_field(bytes, list_length_field) < 2) return false;
  // The strict comparison leaves a byte for the NUL even when the key is empty. With the key AB
  // and two records an entry has 6 + 3 + 8 = 17 bytes, and its NUL is byte 17 - 8 - 1 = 8.
  return bytes.size() > list_head_size + list_size(bytes) &&
         bytes[bytes.size() - list_size(bytes) - 1] == 0;
}

// Whether the entries fill the used area up to the tail, one after the other, and keep
// `check_leaf_records`, which is judged on the same pass.
bool has_sound_entries(const index_page& page) {
  if (lacks_tail(page)) return true;
  // The walk goes backwards because no entry stores its length: it ends where the next one, or the
  // tail, starts.
  std::size_t end = offset_of(page, entry_count(page));
  for (std::size_t position = entry_count(page); position-- > 0;) {
    const int slot = slot_value(page.frame, position);
    const std::size_t start = magnitude(slot);
    // Offsets must rise with the slots, which also keeps `end - start` from wrapping. A node has
    // no lists.
    if (start >= end || (slot < 0 && !page.is_leaf)) return false;
    const byte_view bytes = page.frame.bytes.subspan(start, end - start);
    if (!is_entry(bytes, slot < 0)) return false;
    if (page.is_leaf && !check_leaf_records(bytes, slot < 0)) return false;
    end = start;
  }
  return end == page_header_size;
}

bool has_empty_slot(const index_page& page) {
  for (std::size_t position = 0; position < entry_count(page); ++position) {
    if (slot_value(page.frame, position) == 0) return true;
  }
  return false;
}

// The key is what remains between the head and the NUL before the list. For a list the stored
// count is passed over and `count` stays 1, as all its records make one leaf entry.
index_entry load_entry(byte_view bytes, bool is_list) {
  const byte_view list = bytes.last(is_list ? list_size(bytes) : 0);
  const byte_view key = bytes.first(bytes.size() - list.size() - 1).subspan(head_size(is_list));
  if (is_list) return {.key = chars_of(key), .target = load_le<dbkey>(list, 0), .list = list};
  return {chars_of(key), load_field(bytes, target_field), load_field(bytes, count_field)};
}

index_entry load_tail(const index_page& page) {
  if (lacks_tail(page)) return {};
  const byte_view bytes = page.frame.bytes.subspan(offset_of(page, entry_count(page)));
  if (page.is_leaf) return {.target = load_field(bytes, target_field)};
  return {.target = load_field(bytes, target_field), .count = load_field(bytes, count_field)};
}

// The bytes are zero, so the key's NUL is there already.
void store_entry(byte_span bytes, const index_entry& entry) {
  const bool is_list = !entry.list.empty();
  if (is_list) {
    store_field(bytes, list_length_field, entry.list.size() / sizeof(dbkey));
    store_field(bytes, list_count_field, entry.count);
    copy_into(bytes.last(entry.list.size()), entry.list);
  } else {
    store_field(bytes, target_field, entry.target);
    store_field(bytes, count_field, entry.count);
  }
  copy_into(bytes.subspan(head_size(is_list)), bytes_of(entry.key));
}

// With a key of 5 bytes, one record takes 8 + 5 + 1 = 14 bytes and two take 6 + 5 + 1 + 8 = 20.
// The difference is `list_start_size`.
std::size_t stored_size(const index_entry& entry) {
  return head_size(!entry.list.empty()) + entry.key.size() + 1 + entry.list.size();
}

// Checks no room itself; `write_index_page` does so before. The entries must refer to bytes
// outside the page, since it is cleared first.
void store_draft(cs_page& page, const index_draft& draft) {
  format_page(page);
  set_trailer(page, draft.is_leaf ? leaf_mark : node_mark);
  std::size_t offset = page_header_size;
  std::size_t position = 0;
  for (const index_entry& entry : draft.entries) {
    store_entry(page.bytes.subspan(offset, stored_size(entry)), entry);
    const int slot = static_cast<int>(offset);
    set_slot_value(page, position++, entry.list.empty() ? slot : -slot);
    offset += stored_size(entry);
  }
  const byte_span tail = page.bytes.subspan(offset, tail_size(draft.is_leaf));
  store_field(tail, target_field, draft.tail.target);
  if (!draft.is_leaf) store_field(tail, count_field, draft.tail.count);
  set_page_use(page, offset + tail.size(), draft.entries.size());
}

}  // namespace

// The target of a list is its first record, so it is added on its own only when there is no list.
void append_records(const index_entry& entry, dbkey_list& records) {
  if (entry.list.empty()) records.push_back(entry.target);
  for (std::size_t offset = 0; offset < entry.list.size(); offset += sizeof(dbkey)) {
    records.push_back(load_le<dbkey>(entry.list, offset));
  }
}

std::optional<index_page> fetch_index_page(cs_handle* db, dbkey base, index_access access) {
  const bool reads = access == index_access::read;
  const cs_page* frame = reads ? cs_getpage(db, base) : cs_lockpage(db, base);
  if (frame == nullptr) return std::nullopt;
  if (frame->base != base || !is_index_page(*frame)) return damaged(std::nullopt);

  const index_page page{*frame, trailer(*frame) == leaf_mark};
  if (has_sound_entries(page)) return page;
  if (reads && page.is_leaf && has_empty_slot(page)) return fault(cs_code::not_found, std::nullopt);
  return damaged(std::nullopt);
}

index_entry entry_at(const index_page& page, std::size_t position) {
  if (position == entry_count(page)) return load_tail(page);
  const std::size_t start = offset_of(page, position);
  return load_entry(page.frame.bytes.subspan(start, offset_of(page, position + 1) - start),
                    slot_value(page.frame, position) < 0);
}

std::int32_t cs_btnodecount(const index_page& page) {
  if (page.is_leaf) return static_cast<std::int32_t>(entry_count(page));
  // Counts are unsigned 32-bit values, so they are added in 64 bits, and a sum above 2147483647 is
  // reported as damage instead of wrapping.
  std::int64_t sum = 0;
  for (std::size_t position = 0; position <= entry_count(page); ++position) {
    sum += entry_at(page, position).count;
  }
  if (sum > std::numeric_limits<std::int32_t>::max()) return damaged(0);
  return static_cast<std::int32_t>(sum);
}

// Serves the tail too, as a node's entries and tail both start with child and count. It must be
// given a node, since a leaf is laid out differently. In 64 bits a count of 0 changed by -1 shows
// as negative and is refused before the page is written.
bool cs_btaddcount(cs_handle* db, const index_page& node, std::size_t position, int change) {
  const cs_page* page = cs_lockpage(db, node.frame.base);
  if (page == nullptr) return false;
  const byte_span head = page->bytes.subspan(offset_of(node, position), entry_head_size);
  const std::int64_t count = std::int64_t{load_field(head, count_field)} + change;
  if (count < 0) return damaged();
  store_field(head, count_field, count);
  cs_markdirty(db, *page, head);
  return true;
}

index_draft draft_of(const index_page& page) {
  index_draft draft{.base = page.frame.base, .is_leaf = page.is_leaf, .tail = load_tail(page)};
  draft.source.assign(page.frame.bytes.begin(), page.frame.bytes.end());
  // Entries are read from the copy so that their keys and lists refer to `source`. Moving the
  // draft keeps that buffer and the views with it; a copied draft would still refer to the bytes
  // of the first.
  const index_page copy{{draft.base, draft.source}, page.is_leaf};
  const std::size_t count = entry_count(copy);
  draft.entries.reserve(count + 1);
  for (std::size_t position = 0; position < count; ++position) {
    draft.entries.push_back(entry_at(copy, position));
  }
  return draft;
}

void insert_entry(index_draft& draft, std::size_t position, const index_entry& entry) {
  draft.entries.insert(draft.entries.begin() + static_cast<std::ptrdiff_t>(position), entry);
}

void erase_entry(index_draft& draft, std::size_t position) {
  draft.entries.erase(draft.entries.begin() + static_cast<std::ptrdiff_t>(position));
}

void set_records(index_draft& leaf, std::size_t position, const dbkey_list& records) {
  // A single record gives an empty list, by which `store_entry` picks the plain form; three give
  // 12 bytes. A second call for another entry would resize `edited_list` under the first entry's
  // view.
  const std::size_t listed = records.size() > 1 ? records.size() : 0;
  leaf.edited_list.resize(listed * sizeof(dbkey));
  for (std::size_t i = 0; i < listed; ++i) {
    store_le<dbkey>(leaf.edited_list, i * sizeof(dbkey), records[i]);
  }
  leaf.entries[position].target = records.first();
  leaf.entries[position].list = leaf.edited_list;
}

// A child leaf counts 1 for each entry, however many records share the name. A child node with
// counts of 10 and 7 and a tail of 4 gives 21.
index_entry entry_for(const index_draft& child, std::string_view key) {
  std::uint32_t count = child.is_leaf ? 0 : child.tail.count;
  for (const index_entry& entry : child.entries) count += child.is_leaf ? 1 : entry.count;
  return {.key = key, .target = child.base, .count = count};
}

std::size_t cs_pagespace(const index_entry& entry) { return stored_size(entry) + slot_size; }

std::size_t space_for_entries(const cs_handle* db, const index_draft& draft) {
  return page_capacity(db->page_size) - tail_size(draft.is_leaf);
}

bool fits_page(const cs_handle* db, const index_draft& draft) {
  std::size_t space = 0;
  for (const index_entry& entry : draft.entries) space += cs_pagespace(entry);
  return draft.entries.size() <= db->slots_per_page && space <= space_for_entries(db, draft);
}

// The fit is checked before the page is locked, so a draft that is too large leaves it as it was.
bool write_index_page(cs_handle* db, const index_draft& draft) {
  if (!fits_page(db, draft)) return fail(cs_code::index_error);
  cs_page* page = cs_lockpage(db, draft.base);
  if (page == nullptr) return false;
  store_draft(*page, draft);
  cs_markdirty(db, *page);
  return true;
}

}  // namespace qrx
