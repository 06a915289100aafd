/*
 * Finds keys in a tree of index pages and reads its leaves in key order. A descent starts at the
 * root and carries the key bounds and the entry count that each parent gives for the child taken,
 * so that the next page is judged before it is used. The nodes passed go into the path, which
 * stays empty when the root is itself a leaf. A walk starts from the result of a descent, follows
 * the links between leaves, and on reaching the end descends again to confirm that it is the true
 * last leaf.
 */
#include "engine/cs_btsearch.h"

#include <string>
#include <utility>

namespace qrx {
namespace {

// Far more than all the pages there can be would make. A longer way down is a cycle.
constexpr std::size_t max_index_height = 64;

}  // namespace

bool check_key_order(std::optional<std::string_view> previous, std::string_view key) {
  return !previous || *previous < key;
}

// Entries before `low` are smaller than the key and those from `high` on are greater. With B, D, F
// and the key E, `low` goes to 2, then `high` to 2, and the place is 2, not found. A key beyond
// all entries gives the entry count, which in a node is the position of the last child.
key_place find_in_page(const index_page& page, std::string_view key) {
  std::size_t low = 0;
  std::size_t high = entry_count(page);
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    const int order = entry_at(page, middle).key.compare(key);
    if (order == 0) return {.position = middle, .found = true};
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return {.position = low};
}

// Looks at the first and last keys only, so it finds a page out of place but not disorder inside
// it. An empty page passes.
bool check_key_bounds(const index_page& page, const key_bounds& bounds) {
  const std::size_t count = entry_count(page);
  if (count == 0) return true;
  if (bounds.lower && entry_at(page, 0).key < *bounds.lower) return false;
  return !bounds.upper || entry_at(page, count - 1).key < *bounds.upper;
}

bool check_entry_count(const index_page& page, std::uint32_t count) {
  return cs_btnodecount(page) == static_cast<std::int64_t>(count);
}

std::optional<search_result> descend(cs_handle* db, dbkey root, index_access access,
                                     const child_choice& choose, counts_judged judged) {
  search_path path;
  key_bounds bounds;
  std::optional<std::uint32_t> count;  // what the parent says is below
  for (dbkey base = root; path.size() < max_index_height;) {
    const std::optional<index_page> page = fetch_index_page(db, base, access);
    if (!page) return std::nullopt;
    // The root has no parent to count it, so `count` is still empty there.
    const bool judges_count = count && (page->is_leaf || judged == counts_judged::of_all_pages);
    if (!check_key_bounds(*page, bounds) || (judges_count && !check_entry_count(*page, *count))) {
      return damaged(std::nullopt);
    }
    if (page->is_leaf) return search_result{.leaf = *page, .path = std::move(path)};
    const std::optional<std::size_t> child = choose(*page);
    if (!child) return std::nullopt;
    path.push_back({*page, *child});
    const index_entry entry = entry_at(*page, *child);
    // The bounds are copied because the next fetch may reuse the memory that the keys point into.
    // With separators G and P, child 1 gets G as lower and P as upper bound; child 0 keeps the
    // inherited lower bound, and child 2 the inherited upper one.
    if (*child > 0) bounds.lower = std::string(entry_at(*page, *child - 1).key);
    if (*child < entry_count(*page)) bounds.upper = std::string(entry.key);
    count = entry.count;
    base = entry.target;
  }
  return damaged(std::nullopt);
}

std::optional<search_result> cs_btsearch(cs_handle* db, dbkey root, std::string_view key,
                                         index_access access, std::string_view condition) {
  const auto place_in = [&](const index_page& page) {
    return condition == "EQ" ? find_in_page(page, key) : key_place{.position = entry_count(page)};
  };
  // A key that equals a separator belongs to the right of it.
  auto result = descend(db, root, access, [&](const index_page& node) {
    const key_place place = place_in(node);
    return place.found ? place.position + 1 : place.position;
  });
  // The descent leaves the place at its default, so it is worked out here, without the step to the
  // right that an equal separator needs.
  if (result) result->place = place_in(result->leaf);
  return result;
}

// `fail` runs after a hit or a failed descent too, so the answer rests on the status recorded
// first staying in force.
dbkey cs_btfind(cs_handle* db, dbkey root, std::string_view key, std::string_view condition) {
  if (!cs_enter(db)) return 0;
  if (root != 0) {
    const auto result = cs_btsearch(db, root, key, index_access::read, condition);
    if (result && result->place.found) record_status(cs_code::key_exists);
  }
  return fail<dbkey>(cs_code::not_found);
}

bool check_last_leaf(cs_handle* db, const path_step& root, const index_page& leaf) {
  // Taken before the descent, whose fetches may overwrite the page behind `leaf`.
  const dbkey leaf_base = leaf.frame.base;
  const auto rightmost = [](const index_page& node) {
    return std::optional<std::size_t>{entry_count(node)};
  };
  const auto last = descend(db, root.node.frame.base, index_access::read, rightmost);
  return last && last->leaf.frame.base == leaf_base;
}

bool walk_leaves(cs_handle* db, const search_result& start,
                 const std::function<walk(const index_entry&)>& visit) {
  index_page leaf = start.leaf;
  std::string last_key;
  cycle_guard guard;
  // Only the first leaf is entered in the middle. A start at its entry count shows nothing there
  // and goes on to the next leaf.
  for (std::size_t position = start.place.position;; position = 0) {
    const std::size_t count = entry_count(leaf);
    std::optional<std::string_view> previous;
    for (; position < count; ++position) {
      const index_entry entry = entry_at(leaf, position);
      if (!check_key_order(previous, entry.key)) return damaged();
      previous = entry.key;
      if (visit(entry) == walk::stop) return true;
    }
    const dbkey link = next_leaf(leaf);
    if (link == 0)
      return start.path.empty() || check_last_leaf(db, start.path.front(), leaf) || damaged();
    // A copy, since the fetch below may overwrite the page. An empty leaf leaves the key of an
    // earlier one in force, so order is still checked across it.
    if (count > 0) last_key = entry_at(leaf, count - 1).key;

    // The keys give a cycle away before any entry is shown twice; the guard is for empty leaves.
    if (!step_to(guard, link)) return false;
    const std::optional<index_page> next = fetch_index_page(db, link, index_access::read);
    if (!next) return false;
    leaf = *next;
    if (!leaf.is_leaf || (entry_count(leaf) > 0 && entry_at(leaf, 0).key <= last_key)) {
      return damaged();
    }
  }
}

}  // namespace qrx
