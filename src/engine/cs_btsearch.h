// The two ways through a name index: down from the root, and along the leaves.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cs_index_page.h"

namespace qrx {

// Where a key is in a page, or where it would go.
struct key_place {
  std::size_t position = 0;
  bool found = false;
};

key_place find_in_page(const index_page& page, std::string_view key);

// A node that a descent passed, and the position of the child that it took. After a descent for
// reading, only the node's base is still valid.
struct path_step {
  index_page node;
  std::size_t child = 0;
};

// From the root down.
using search_path = std::vector<path_step>;

struct search_result {
  index_page leaf;
  key_place place;
  search_path path;
};

// The keys that a page may hold: from `lower` on and below `upper`, as the entries of its parents
// on the way down leave them.
struct key_bounds {
  std::optional<std::string> lower;
  std::optional<std::string> upper;
};

// The keys of a page rise strictly from entry to entry. A walk judges each key that it shows.
bool check_key_order(std::optional<std::string_view> previous, std::string_view key);

// The keys of the page lie within the bounds that its parents set.
bool check_key_bounds(const index_page& page, const key_bounds& bounds);

// The page holds as many leaf entries as its parent's entry counts for it.
bool check_entry_count(const index_page& page, std::uint32_t count);

// Picks the position of a node's child, or gives nothing to end the descent without a result.
using child_choice = std::function<std::optional<std::size_t>(const index_page& node)>;

// Which pages below the root a way down judges by `check_entry_count`. A leaf's count costs
// nothing; a node's is a pass over all its entries, so only a way down by position, whose result
// rests on the counts, judges those too.
enum class counts_judged { of_leaves, of_all_pages };

// Goes down to the start of a leaf. Each page on the way must keep `check_key_bounds`, and each
// below the root that `judged` names `check_entry_count`, or it is damage.
std::optional<search_result> descend(cs_handle* db, dbkey root, index_access access,
                                     const child_choice& choose,
                                     counts_judged judged = counts_judged::of_leaves);

// Goes down to the place of a key. Any condition but "EQ" leads past the last entry of the index.
std::optional<search_result> cs_btsearch(cs_handle* db, dbkey root, std::string_view key,
                                         index_access access, std::string_view condition = "EQ");

// Answers in the status alone, with `key_exists` or `not_found`; the result is always 0.
dbkey cs_btfind(cs_handle* db, dbkey root, std::string_view key, std::string_view condition);

enum class walk { on, stop };

// A leaf whose next-leaf link is 0 is the one that the rightmost way down from the root leads to.
// It fetches pages, so `leaf` is not valid afterwards.
bool check_last_leaf(cs_handle* db, const path_step& root, const index_page& leaf);

// Shows `visit` the entries from the result's place on, in key order. It must fetch no page. False
// when a leaf could not be read, and with `inconsistent` when the keys break `check_key_order` or
// the last leaf breaks `check_last_leaf`.
bool walk_leaves(cs_handle* db, const search_result& start,
                 const std::function<walk(const index_entry&)>& visit);

}  // namespace qrx
