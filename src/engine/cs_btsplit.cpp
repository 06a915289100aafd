#include "engine/cs_btsplit.h"

#include <algorithm>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "engine/cs_definitions.h"
#include "engine/cs_pages.h"

namespace qrx {
namespace {

// A node's split moves one entry up to the parent. A leaf's only copies a key there.
std::size_t entries_promoted(const index_draft& draft) { return draft.is_leaf ? 0 : 1; }

// How many entries stay in a page that the one at `added` has made overflow. That one goes right
// rather than be the last on the left.
std::size_t left_half(const index_draft& draft, std::size_t added) {
  const std::size_t half = draft.entries.size() / 2;
  return added + 1 == half ? added : half;
}

// How many of the draft's entries, counted from one end, go into a page.
template <class Iterator>
std::size_t fitting(const cs_handle* db, const index_draft& draft, Iterator entry) {
  const std::size_t most = std::min<std::size_t>(draft.entries.size(), db->slots_per_page);
  std::size_t space = 0;
  for (std::size_t count = 0; count < most; ++count, ++entry) {
    space += cs_pagespace(*entry);
    if (space > space_for_entries(db, draft)) return count;
  }
  return most;
}

// The numbers of entries that the left page may keep, so that both pages fit and neither is empty.
struct split_range {
  std::size_t low = 0;
  std::size_t high = 0;
};

std::optional<split_range> split_range_of(const cs_handle* db, const index_draft& draft) {
  const std::size_t shared = draft.entries.size() - entries_promoted(draft);
  if (shared < 2) return std::nullopt;
  const std::size_t most_left = std::min(shared - 1, fitting(db, draft, draft.entries.begin()));
  const std::size_t most_right = std::min(shared - 1, fitting(db, draft, draft.entries.rbegin()));
  if (most_left + most_right < shared) return std::nullopt;
  return split_range{shared - most_right, most_left};
}

// The nodes above a split, and what is known of the keys that they can take, by depth and key.
struct promotion {
  const cs_handle* db;
  const search_path& path;
  std::map<std::pair<std::size_t, std::string>, bool> known;
};

std::optional<std::size_t> working_split_point(promotion& above, const index_draft& draft,
                                               std::size_t wanted, std::size_t depth);

// Whether the nodes above a page that the first `depth` steps of the path lead to can take `key`,
// which separates its two halves. A failure other than for want of room is left to happen as
// it would.
bool can_promote(promotion& above, std::size_t depth, std::string_view key) {
  if (depth == 0) {
    return fits_page(above.db, index_draft{.entries = {index_entry{.key = key}}, .tail = {}});
  }
  const auto [known, is_new] = above.known.try_emplace({depth, std::string(key)}, true);
  if (!is_new) return known->second;
  const path_step& step = above.path[depth - 1];
  const key_place place = find_in_page(step.node, key);
  if (place.found || place.position != step.child) return true;
  index_draft parent = draft_of(step.node);
  insert_entry(parent, step.child, index_entry{.key = key});
  const bool can = fits_page(above.db, parent) ||
                   working_split_point(above, parent, left_half(parent, step.child), depth - 1);
  // The entries of a map stay where they are while others are added.
  known->second = can;
  return can;
}

// The point nearest to the wanted one, within the range, whose separator the nodes above can take.
std::optional<std::size_t> working_split_point(promotion& above, const index_draft& draft,
                                               std::size_t wanted, std::size_t depth) {
  const auto range = split_range_of(above.db, draft);
  if (!range) return std::nullopt;
  const std::size_t first = std::clamp(wanted, range->low, range->high);
  const auto works = [&](std::size_t point) {
    return can_promote(above, depth, draft.entries[point].key);
  };
  if (works(first)) return first;
  for (std::size_t distance = 1; distance <= range->high - range->low; ++distance) {
    if (first >= range->low + distance && works(first - distance)) return first - distance;
    if (first + distance <= range->high && works(first + distance)) return first + distance;
  }
  return std::nullopt;
}

// The point that keeps `wanted` entries on the left, or the nearest that fits. Only where the key
// that it would promote can find no place above does it move further, to the nearest one whose key
// can: a name that two pages of a node can hold then still has a place beside longer ones.
std::optional<std::size_t> split_point(const cs_handle* db, const index_draft& draft,
                                       std::size_t wanted, const search_path& path) {
  const auto range = split_range_of(db, draft);
  if (!range) return std::nullopt;
  promotion above{db, path, {}};
  const auto working = working_split_point(above, draft, wanted, path.size());
  return working.value_or(std::clamp(wanted, range->low, range->high));
}

bool grow_new_root(index_update& update, const index_entry& left, const index_entry& right) {
  const cs_page* page = cs_newindexpage(update.db);
  if (page == nullptr) return false;
  const index_draft root{.base = page->base, .entries = {left}, .tail = right};
  return write_index_page(update.db, root) && cs_btsetroot(update.db, update.type, root.base);
}

// Tells the parent that its child has become two. The key of `left` separates them.
bool cs_btpromote(index_update& update, const index_entry& left, const index_entry& right) {
  if (update.path.empty()) return grow_new_root(update, left, right);
  const path_step step = update.path.back();
  update.path.pop_back();

  const key_place place = find_in_page(step.node, left.key);
  if (place.found) return fault(cs_code::key_exists);
  if (place.position != step.child) return damaged();

  index_draft parent = draft_of(step.node);
  index_entry& following = entry_at(parent, step.child);
  following.target = right.target;
  following.count = right.count;
  insert_entry(parent, step.child, left);
  if (fits_page(update.db, parent)) return write_index_page(update.db, parent);
  return cs_btsplit(update, parent, left_half(parent, step.child));
}

bool cs_btisfull(const cs_handle* db, const index_page& page) {
  return entry_count(page) >= db->slots_per_page;
}

// Gives a node entry another separator. The rest of the node moves by the difference in length
// when the draft is written.
void cs_btreplkey(index_draft& node, std::size_t position, std::string_view key) {
  node.entries[position].key = key;
}

enum class shift { failed, no_room, done };

// Moves the leaf's first entry to the end of its left neighbour under the same parent. Writes the
// neighbour and the parent, but not the leaf.
shift cs_btshift(index_update& update, index_draft& leaf) {
  cs_handle* db = update.db;
  if (update.path.empty() || leaf.entries.size() < 2) return shift::no_room;
  const auto& [node, child] = update.path.back();
  if (child == 0) return shift::no_room;

  const auto page = fetch_index_page(db, cs_btchild(node, child - 1), index_access::update);
  if (!page) return shift::failed;
  if (!page->is_leaf || page->frame.base == leaf.base) return damaged(shift::failed);
  if (cs_btisfull(db, *page)) return shift::no_room;

  index_draft neighbour = draft_of(*page);
  neighbour.entries.push_back(leaf.entries.front());
  if (!fits_page(db, neighbour)) return shift::no_room;
  index_draft parent = draft_of(node);
  cs_btreplkey(parent, child - 1, leaf.entries[1].key);
  parent.entries[child - 1].count = entry_for(neighbour).count;
  if (!fits_page(db, parent)) return shift::no_room;

  erase_entry(leaf, 0);
  entry_at(parent, child).count = entry_for(leaf).count;
  const bool written = write_index_page(db, neighbour) && write_index_page(db, parent);
  return written ? shift::done : shift::failed;
}

}  // namespace

bool cs_btputentry(index_update& update, index_draft& leaf, std::size_t position,
                   const index_entry& entry) {
  insert_entry(leaf, position, entry);
  if (fits_page(update.db, leaf)) return write_index_page(update.db, leaf);

  const shift outcome = cs_btshift(update, leaf);
  if (outcome == shift::failed) return false;
  if (outcome == shift::no_room) return cs_btsplit(update, leaf, left_half(leaf, position));
  if (fits_page(update.db, leaf)) return write_index_page(update.db, leaf);
  return cs_btsplit(update, leaf, left_half(leaf, position - 1));
}

bool cs_btsplit(index_update& update, index_draft& left, std::size_t kept) {
  const std::optional<std::size_t> point = split_point(update.db, left, kept, update.path);
  if (!point) return fail(cs_code::index_error);
  const cs_page* page = cs_newindexpage(update.db);
  if (page == nullptr) return false;

  const index_entry middle = left.entries[*point];
  const auto moved = std::span(left.entries).subspan(*point + entries_promoted(left));
  const index_draft right{.base = page->base,
                          .is_leaf = left.is_leaf,
                          .entries = {moved.begin(), moved.end()},
                          .tail = left.tail};
  left.entries.resize(*point);
  left.tail = left.is_leaf ? index_entry{.target = right.base} : middle;

  return write_index_page(update.db, right) && write_index_page(update.db, left) &&
         cs_btpromote(update, entry_for(left, middle.key), entry_for(right));
}

}  // namespace qrx
