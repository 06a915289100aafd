#include "engine/cs_scans.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "engine/cs_btsearch.h"
#include "engine/cs_definitions.h"
#include "support/kr_dbcs.h"
#include "support/kr_error.h"

namespace qrx {
namespace {

// What a window is cut to when it is longer than a listing may be.
constexpr std::size_t cut_window = 16381;

// The start of a scan by descriptor. 0 when there is no index to read, and after a failure.
dbkey root_of(cs_handle* db, entity_type_handle type) {
  if (!cs_enter_typed(db, type) || type->definition == 0) return 0;
  return current_index_root(db, type).value_or(0);
}

// The start of a scan by type name, which does not load the type.
std::optional<dbkey> root_of_named(cs_handle* db, std::string_view type_name) {
  if (!cs_enter(db, is_valid_name(type_name))) return std::nullopt;
  const dbkey definition = find_definition(db, type_name);
  if (definition != 0) return cs_btgetroot(db, definition);
  if (cs_status == cs_code::not_found) cs_status = cs_code::not_a_definition;
  return std::nullopt;
}

// Listings

// What every name that matches a pattern begins with.
struct literal_prefix {
  std::string text;
  bool is_whole_pattern = true;
};

literal_prefix prefix_of(std::string_view pattern, letter_case letters) {
  literal_prefix prefix;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    prefix.is_whole_pattern = pattern[i] != '*' && pattern[i] != '?';
    if (!prefix.is_whole_pattern) break;
    const bool is_escape = pattern[i] == '\\' && i + 1 < pattern.size() &&
                           kr_isdbcsboundary(pattern, static_cast<std::ptrdiff_t>(i));
    if (is_escape) ++i;
    prefix.text += pattern[i];
  }
  if (letters == letter_case::ignored) prefix.text = kr_strupr(prefix.text);
  return prefix;
}

enum class verdict { take, pass_over, stop };

// A walk along all the leaves meets as many entries as the root counts: a next-leaf link that
// ends the walk early, or leads past leaves, is damage.
bool check_leaf_walk(cs_handle* db, dbkey root, std::size_t entries) {
  const std::optional<index_page> page = fetch_index_page(db, root, index_access::read);
  return page && std::cmp_equal(cs_btnodecount(*page), entries);
}

// The records of the names from `first_name` on that `judge` takes. A listing of all the names
// keeps `check_leaf_walk`.
template <class Judge>
dbkey_list list_records(cs_handle* db, std::string_view type_name, std::string_view first_name,
                        Judge judge) {
  const std::optional<dbkey> root = root_of_named(db, type_name);
  if (!root) return dbkey_list::failure();
  dbkey_list records;
  if (*root == 0) return records;

  std::size_t entries = 0;
  bool stopped = false;
  const auto collect = [&](const index_entry& entry) {
    ++entries;
    const verdict said = judge(entry.key);
    if (said == verdict::take) append_records(entry, records);
    stopped = said == verdict::stop || records.size() > max_index_listing;
    return stopped ? walk::stop : walk::on;
  };
  const auto start = cs_btsearch(db, *root, first_name, index_access::read);
  if (!start || !walk_leaves(db, *start, collect)) return dbkey_list::failure();
  if (records.size() > max_index_listing) {
    return fail(cs_code::out_of_memory, dbkey_list::failure());
  }
  if (first_name.empty() && !stopped && !check_leaf_walk(db, *root, entries)) {
    return damaged(dbkey_list::failure());
  }
  return records;
}

// Single records

std::optional<std::size_t> filled_child_before(const index_page& node, std::size_t end) {
  for (std::size_t child = std::min(end, entry_count(node) + 1); child-- > 0;) {
    if (entry_at(node, child).count > 0) return child;
  }
  return std::nullopt;
}

std::optional<std::size_t> last_filled_child(const index_page& node) {
  return filled_child_before(node, entry_count(node) + 1);
}

// The first record from `start` on whose name is greater than the one given.
dbkey first_record_after(cs_handle* db, const std::optional<search_result>& start,
                         std::string_view name) {
  dbkey record = 0;
  const auto take_first = [&](const index_entry& entry) {
    if (entry.key <= name) return walk::on;
    record = entry.target;
    return walk::stop;
  };
  return start && walk_leaves(db, *start, take_first) ? record : 0;
}

dbkey last_record_below(cs_handle* db, dbkey base) {
  const auto end =
      descend(db, base, index_access::read, last_filled_child, counts_judged::of_all_pages);
  if (!end) return 0;
  const std::size_t count = entry_count(end->leaf);
  if (count == 0) return end->path.empty() ? 0 : damaged<dbkey>();
  return entry_at(end->leaf, count - 1).target;
}

// Windows

std::size_t window_size(std::int32_t total, std::int32_t start, std::int32_t count) {
  const auto size =
      static_cast<std::size_t>(count > 0 ? std::min(count, total - start + 1) : total);
  return size > max_index_listing ? cut_window : size;
}

// The place of the entry that has `before` entries before it.
std::optional<search_result> find_position(cs_handle* db, dbkey root, std::size_t before) {
  const auto holding_child = [&](const index_page& node) -> std::optional<std::size_t> {
    for (std::size_t child = 0; child <= entry_count(node); ++child) {
      const std::size_t count = entry_at(node, child).count;
      if (before < count) return child;
      before -= count;
    }
    return std::nullopt;
  };
  auto result = descend(db, root, index_access::read, holding_child, counts_judged::of_all_pages);
  if (!result || before >= entry_count(result->leaf)) {
    return fail(cs_code::beyond_index, std::nullopt);
  }
  result->place.position = before;
  return result;
}

std::int32_t entries_below(cs_handle* db, dbkey base) {
  const std::optional<index_page> page = fetch_index_page(db, base, index_access::read);
  return page ? cs_btnodecount(*page) : 0;
}

}  // namespace

dbkey_list cs_findidx(cs_handle* db, std::string_view type_name) {
  return list_records(db, type_name, "", [](std::string_view) { return verdict::take; });
}

dbkey_list cs_findmatch(cs_handle* db, std::string_view type_name, std::string_view pattern,
                        letter_case letters) {
  const literal_prefix prefix = prefix_of(pattern, letters);
  return list_records(db, type_name, prefix.text, [&](std::string_view name) {
    if (!name.starts_with(prefix.text)) return verdict::stop;
    if (kr_match(name, pattern, letters) == match_result::match) return verdict::take;
    return prefix.is_whole_pattern ? verdict::stop : verdict::pass_over;
  });
}

dbkey cs_btfirst(cs_handle* db, entity_type_handle type) {
  const dbkey root = root_of(db, type);
  if (root == 0) return 0;
  // The leftmost leaf and those after it: a count of 0 does not lead past a subtree.
  const auto leftmost = [](const index_page&) { return std::optional<std::size_t>{0}; };
  return first_record_after(db, descend(db, root, index_access::read, leftmost), "");
}

dbkey cs_btlast(cs_handle* db, entity_type_handle type) {
  const dbkey root = root_of(db, type);
  return root != 0 ? last_record_below(db, root) : 0;
}

dbkey cs_btnext(cs_handle* db, entity_type_handle type, std::string_view name) {
  const dbkey root = root_of(db, type);
  if (root == 0 || name.empty()) return 0;
  return first_record_after(db, cs_btsearch(db, root, name, index_access::read), name);
}

dbkey cs_btprior(cs_handle* db, entity_type_handle type, std::string_view name) {
  const dbkey root = root_of(db, type);
  if (root == 0 || name.empty()) return 0;
  const auto at = cs_btsearch(db, root, name, index_access::read);
  if (!at) return 0;
  if (at->place.position > 0) return entry_at(at->leaf, at->place.position - 1).target;

  // Leaves have no links to the left, so the way there leads back up.
  for (auto step = at->path.rbegin(); step != at->path.rend(); ++step) {
    const auto node = fetch_index_page(db, step->node.frame.base, index_access::read);
    if (!node) return 0;
    if (const auto child = filled_child_before(*node, step->child)) {
      return last_record_below(db, cs_btchild(*node, *child));
    }
  }
  return 0;
}

std::int32_t cs_btcount(cs_handle* db, entity_type_handle type) {
  const dbkey root = root_of(db, type);
  return root != 0 ? entries_below(db, root) : 0;
}

dbkey_list cs_btrange(cs_handle* db, entity_type_handle type, std::int32_t start,
                      std::int32_t count) {
  const dbkey root = root_of(db, type);
  const std::int32_t total = root != 0 ? entries_below(db, root) : 0;
  // A root that cannot be read fails here too, with the status of the read.
  if (start < 1 || start > total) return dbkey_list::failure();

  const std::size_t size = window_size(total, start, count);
  dbkey_list records;
  const auto take = [&](const index_entry& entry) {
    records.push_back(entry.target);
    return records.size() < size ? walk::on : walk::stop;
  };
  const auto first = find_position(db, root, static_cast<std::size_t>(start - 1));
  if (!first || !walk_leaves(db, *first, take)) return dbkey_list::failure();
  // The counts promised more entries than the leaves hold.
  const std::size_t to_the_end =
      static_cast<std::size_t>(total) - static_cast<std::size_t>(start) + 1;
  if (records.size() < std::min(size, to_the_end)) return damaged(dbkey_list::failure());
  return records;
}

bool cs_btcheck(cs_handle* db, entity_type_handle type) {
  const dbkey base = root_of(db, type);
  if (base == 0) return false;
  const std::optional<index_page> page = fetch_index_page(db, base, index_access::read);
  if (!page || page->is_leaf) return page.has_value();

  index_draft root = draft_of(*page);
  for (std::size_t position = 0; position <= root.entries.size(); ++position) {
    const index_entry& child = entry_at(root, position);
    const std::int64_t count = entries_below(db, child.target);
    if (cs_status != cs_code::ok) return false;
    if (count != child.count) {
      print_console("Counter is not correct for entity %s\n", {type->name});
      return false;
    }
  }
  return true;
}

}  // namespace qrx
