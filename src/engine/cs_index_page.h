// The pages of a name index, a B+-tree. Within the frame of cs_page.h the entries lie in key order,
// slot i holding the offset of entry i, and a tail follows the last one.
//
//   leaf entry:      u32 record       u32 1       key, NUL
//   duplicate list:  u16 n, from 2    u32 1       key, NUL   n times u32 record
//   leaf tail:       u32 next leaf, or 0
//
//   node entry:      u32 child        u32 count   key, NUL
//   node tail:       u32 child        u32 count
//
// The slot of a list is negated. A root leaf that never had an entry has no tail. The child of a
// node entry holds the keys below the entry's, and that of the tail the rest. A count is the number
// of leaf entries below the child. Pages are named by their bases.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/cs_handle.h"

namespace qrx {

// An entry or a tail. It does not own the bytes that it refers to.
struct index_entry {
  std::string_view key;
  dbkey target = 0;  // the record, the first of a list, the child or the next leaf
  std::uint32_t count = 1;
  byte_view list;  // empty but for a duplicate list
};

// By this much an entry grows when a second record makes it a list.
inline constexpr std::size_t list_start_size = 6;

// Adds the records of a leaf entry, in the order in which they were entered.
void append_records(const index_entry& entry, dbkey_list& records);

// Reading in place

// A page whose entries have been checked. It is valid for as long as the fetched bytes are.
struct index_page {
  cs_page frame;
  bool is_leaf = false;
};

enum class index_access { read, update };

// Fails with `inconsistent` for anything but a well-formed index page: its entries fill its used
// area up to the tail, and no record of a leaf entry is 0 (`check_leaf_records`). The order of the
// keys is judged where they are compared: by the walks and the ways down of cs_btsearch.h. A reader
// is told `not_found` for a leaf with an empty slot.
std::optional<index_page> fetch_index_page(cs_handle* db, dbkey base, index_access access);

inline std::size_t entry_count(const index_page& page) { return slot_count(page.frame); }

// The position after the last entry is that of the tail.
index_entry entry_at(const index_page& page, std::size_t position);

inline dbkey cs_btchild(const index_page& node, std::size_t position) {
  return entry_at(node, position).target;
}

inline dbkey next_leaf(const index_page& leaf) { return entry_at(leaf, entry_count(leaf)).target; }

// The number of leaf entries in the page or below it.
std::int32_t cs_btnodecount(const index_page& page);

// Changes the count of one child of a node that was fetched for update.
bool cs_btaddcount(cs_handle* db, const index_page& node, std::size_t position, int change);

// Editing

// A page taken apart. It may hold more than a page can until it is written. Entries may be moved to
// another draft, as long as this one lives.
struct index_draft {
  dbkey base = 0;
  bool is_leaf = false;
  std::vector<index_entry> entries;
  index_entry tail;
  std::vector<std::uint8_t> source;       // the bytes that the entries refer to
  std::vector<std::uint8_t> edited_list;  // and those from `set_records`
};

index_draft draft_of(const index_page& page);

inline index_entry& entry_at(index_draft& draft, std::size_t position) {
  return position < draft.entries.size() ? draft.entries[position] : draft.tail;
}

void insert_entry(index_draft& draft, std::size_t position, const index_entry& entry);
void erase_entry(index_draft& draft, std::size_t position);

// Gives a leaf entry other records, at least one. Only one entry of a draft can be so changed.
void set_records(index_draft& leaf, std::size_t position, const dbkey_list& records);

// The entry by which a parent points to the draft.
index_entry entry_for(const index_draft& child, std::string_view key = {});

// The bytes that an entry takes with its slot, and that a page has for its entries.
std::size_t cs_pagespace(const index_entry& entry);
std::size_t space_for_entries(const cs_handle* db, const index_draft& draft);

bool fits_page(const cs_handle* db, const index_draft& draft);

// Within an update. Fails with `index_error` when the draft does not fit.
bool write_index_page(cs_handle* db, const index_draft& draft);

}  // namespace qrx
