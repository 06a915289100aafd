/*
 * Judges a database by its raw files and lists what it holds. check() reads the whole database
 * into one raw::database and runs the checks in a fixed order: free ring, bucket chains, catalog,
 * types, links, then name indexes. Each check reports through reject, which leaves its message in
 * db.fault, and an empty fault at the end means success. The later checks lean on the earlier
 * ones, so their order matters. list_database reads the same structure but runs none of these
 * checks, so its helpers must bear broken references.
 */
#include "testing/structure_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include "support/kr_bytes.h"
#include "testing/raw_database.h"

namespace qrx::testing {
namespace {

using raw::reject;

// The definition records by type id or relation code.
using dictionary = std::map<int, const raw::record*>;

// The map points into db.records, so db must outlive it and keep its records. If two definitions
// had the same id, the one visited later would stay.
dictionary dictionary_of(const raw::database& db) {
  dictionary types;
  for (const auto& [key, record] : db.records) {
    if (record.type < raw::catalog) types[raw::defined_id(record)] = &record;
  }
  return types;
}

bool defines(const dictionary& types, int id, int kind) {
  const auto found = types.find(id);
  return found != types.end() && found->second->type == kind;
}

// A base is the first dbkey of a page, so it is a multiple of the slots per page: with 100 slots,
// 300 is a base and 301 gives null.
const raw::page* page_with_base(const raw::database& db, std::uint32_t base) {
  return base % db.slots == 0 ? raw::page_of(db, base) : nullptr;
}

// Pages

bool check_free_ring(raw::database& db) {
  // On a free page, back_link leads to the next free page and previous_free to the one before. The
  // walk must come back to the anchor: a link into the middle of the ring would need a page with
  // two different predecessors, which the previous_free test refuses. So the loop ends on damaged
  // data too.
  std::ptrdiff_t members = 0;
  for (std::uint32_t base = db.free_anchor; base != 0;) {
    const raw::page* page = page_with_base(db, base);
    if (page == nullptr || !page->is_free() || page->count != 0) {
      return reject(db, "page %u is in the free ring but not free", base);
    }
    const raw::page* next = page_with_base(db, page->back_link);
    if (next == nullptr || next->previous_free != base) {
      return reject(db, "the free ring is broken after page %u", base);
    }
    ++members;
    base = next->base == db.free_anchor ? 0 : next->base;
  }
  // The ring's members are all free by now, so equal counts prove that no free page lies outside
  // it. With an anchor of 0 there may be no free page at all.
  return members == std::ranges::count_if(db.pages, &raw::page::is_free) ||
         reject(db, "a free page is not in the free ring");
}

bool is_data_page(const raw::page& page) { return !page.is_index() && !page.is_free(); }
bool starts_a_chain(const raw::page& page) { return is_data_page(page) && page.back_link == 0; }

// For each data page's base, the number of the page that starts its chain.
using chain_starts = std::map<std::uint32_t, std::uint32_t>;

// Walks the trailer links from the first page and notes for each page the number of that first
// page. Numbers count from 1: with 100 slots, base 300 is page number 4. A link back into the
// chain is refused, since the first page has no back link and every later one names its one
// predecessor, so the walk ends.
bool follow_chain(raw::database& db, const raw::page& first, chain_starts& starts) {
  for (const raw::page* page = &first;;) {
    starts[page->base] = first.base / db.slots + 1;
    if (page->trailer == 0) return true;
    const raw::page* next = page_with_base(db, page->trailer);
    // The back link goes through page_of and not page_with_base, so it may name any dbkey on the
    // page before.
    if (next == nullptr || !is_data_page(*next) || next->back_link == 0 ||
        raw::page_of(db, next->back_link) != page) {
      return reject(db, "page %u is chained to %u, which doesn't link back", page->base,
                    page->trailer);
    }
    page = next;
  }
}

// Works out the bucket in which a name belongs, from its first 256 bytes at most, taken as
// zero-padded 32-bit words. Word i adds word / (i + 1) + word * (i + 1), and the sum wraps at 32
// bits. "A" is the single word 65 and gives 130, so with 100 buckets it belongs in bucket 30. In a
// name of five letters that ends in B, the second word is 66 and adds 33 + 132.
std::size_t bucket_of(const raw::database& db, std::string_view name) {
  std::array<std::uint8_t, 256> padded{};
  std::ranges::copy(bytes_of(name.substr(0, padded.size())), padded.begin());
  std::uint32_t hash = 0;
  for (std::uint32_t i = 0; i < padded.size() / 4 && 4 * i < name.size(); ++i) {
    const auto word = load_le<std::uint32_t>(padded, 4 * i);
    hash += word / (i + 1) + word * (i + 1);
  }
  return hash % db.buckets.size();
}

bool check_buckets(raw::database& db) {
  chain_starts starts;
  for (const raw::page& page : db.pages) {
    if (starts_a_chain(page) && !follow_chain(db, page, starts)) return false;
  }
  // Pages that link to each other in a circle have no start, so the walks above never reach them;
  // they show up here.
  for (const raw::page& page : db.pages) {
    if (is_data_page(page) && !starts.contains(page.base)) {
      return reject(db, "page %u is in no chain", page.base);
    }
  }
  // A bucket holds a page number that counts from 1, and 0 when it is empty. The range is tested
  // first, as it guards the access to db.pages.
  for (const std::uint32_t number : db.buckets) {
    if (number != 0 && (number > db.pages.size() || !starts_a_chain(db.pages[number - 1]))) {
      return reject(db, "a bucket names page number %u, which starts no chain", number);
    }
  }
  // The record may lie on any page of the chain, since starts leads from each of them to the
  // first. Records without a name belong to no bucket.
  for (const auto& [key, record] : db.records) {
    if (!record.name.empty() &&
        db.buckets[bucket_of(db, record.name)] != starts[raw::page_of(db, key)->base]) {
      return reject(db, "record %u (%s) is not in its name's bucket", key, record.name);
    }
  }
  return true;
}

// Records and links

bool check_catalog(raw::database& db) {
  const auto catalog = db.records.find(0);
  if (catalog == db.records.end() || catalog->second.type != raw::catalog) {
    return reject(db, "there is no catalog at dbkey 0");
  }
  // The catalog's links must list the definitions in the order of their ids, without a gap: the
  // first has first_type_id, the next one more.
  int id = raw::first_type_id;
  for (const raw::link& entry : catalog->second.links) {
    const auto found = db.records.find(entry.partner);
    if (found == db.records.end() || found->second.type >= raw::catalog ||
        raw::defined_id(found->second) != id) {
      return reject(db, "catalog entry %u is not the definition of type %d", entry.partner, id);
    }
    ++id;
  }
  const auto definitions = std::ranges::count_if(
      db.records, [](const auto& entry) { return entry.second.type < raw::catalog; });
  // After three good entries, id is first_type_id + 3, so there must be three definitions in all.
  // One more would be a definition that the catalog doesn't list.
  return definitions == id - raw::first_type_id || reject(db, "the catalog lacks a definition");
}

bool check_types(raw::database& db) {
  const dictionary types = dictionary_of(db);
  for (const auto& [key, record] : db.records) {
    // The catalog's own links were judged by check_catalog and need no relation definition.
    if (key == 0) continue;
    if (record.type >= raw::catalog && !defines(types, record.type, raw::entity_definition)) {
      return reject(db, "record %u has the undefined type %d", key, record.type);
    }
    for (const raw::link& link : record.links) {
      // The sign of a code tells only which half of the link this is; both halves share one
      // definition.
      if (!defines(types, std::abs(link.code), raw::relation_definition)) {
        return reject(db, "record %u has a link with the undefined code %d", key, link.code);
      }
    }
  }
  return true;
}

bool check_links(raw::database& db) {
  // Each half counts for or against its link: from, code, to.
  std::map<std::tuple<std::uint32_t, int, std::uint32_t>, int> balance;
  for (const auto& [key, record] : db.records) {
    for (const raw::link& link : record.links) {
      // For a link 5 -7-> 9, record 5 holds code 7 with partner 9, and record 9 holds code -7 with
      // partner 5. Both come to the key {5, 7, 9}, once as +1 and once as -1, so a whole link
      // leaves 0. A link that is stored twice needs two halves on each side.
      if (link.code > 0) ++balance[{key, link.code, link.partner}];
      if (link.code < 0) --balance[{link.partner, -link.code, key}];
    }
  }
  for (const auto& [link, surplus] : balance) {
    const auto [from, code, to] = link;
    if (surplus != 0) return reject(db, "the link %u -%d-> %u lacks a half", from, code, to);
  }
  return true;
}

// Name indexes

using named_records = std::vector<std::pair<std::string_view, std::uint32_t>>;
using names_by_type = std::map<int, named_records>;

// What one walk through an index carries along. visited is shared by the walks of all indexes, so
// that a page used by two of them is found; names and last_leaf belong to one index.
struct index_walk {
  raw::database& db;
  std::set<std::uint32_t>& visited;
  named_records& names;
  const raw::index_page* last_leaf = nullptr;
};

// The keys that may lie below a child: from `low` on, and less than `high`.
struct key_range {
  std::optional<std::string_view> low;
  std::optional<std::string_view> high;
};

// Keys must rise strictly, so two equal neighbours are a fault. Only a leaf may be empty. Once the
// order is known, the first and last key stand for all of them against the range.
bool is_in_order(const raw::index_page& page, const key_range& range) {
  if (page.entries.empty()) return page.is_leaf;
  return std::ranges::adjacent_find(page.entries, std::greater_equal{}, &raw::index_entry::key) ==
             page.entries.end() &&
         (!range.low || page.entries.front().key >= *range.low) &&
         (!range.high || page.entries.back().key < *range.high);
}

// Adds up the counts on this page alone. That is enough, because check_subtree has already checked
// the counts further down: a child with the counts 2, 2 and a tail of 1 needs a count of 5 in its
// parent.
std::size_t entries_below(const raw::index_page& page) {
  std::size_t sum = page.tail.count;
  for (const raw::index_entry& entry : page.entries) sum += entry.count;
  return sum;
}

// Leaves arrive from left to right, so each must be the one that its predecessor links to. A key
// with several records gives one name for each.
bool take_leaf(index_walk& walk, std::uint32_t base, const raw::index_page& leaf) {
  if (walk.last_leaf != nullptr && walk.last_leaf->next_leaf != base) {
    return reject(walk.db, "the leaf before %u links to %u", base, walk.last_leaf->next_leaf);
  }
  walk.last_leaf = &leaf;
  for (const raw::index_entry& entry : leaf.entries) {
    for (const std::uint32_t record : entry.records) walk.names.emplace_back(entry.key, record);
  }
  return true;
}

// Gives the subtree's height; 0 after a fault.
int check_subtree(index_walk& walk, std::uint32_t base, key_range range) {
  raw::database& db = walk.db;
  const auto found = db.index_pages.find(base);
  // The insert fails for a page seen before, which also stops the recursion when a page leads back
  // to one above it.
  if (found == db.index_pages.end() || !walk.visited.insert(base).second) {
    return reject(db, "page %u is no index page, or is in an index twice", base);
  }
  const raw::index_page& page = found->second;
  if (!is_in_order(page, range)) return reject(db, "index page %u: keys out of order", base);
  // The bool becomes a height: true is 1 for a good leaf, and false is 0 for a fault, as in the
  // calls of reject here.
  if (page.is_leaf) return take_leaf(walk, base, page);

  int height = 0;
  // The tail is the last child and has no key of its own. With the keys F and M, the children get
  // the ranges from low up to F, from F up to M, and from M up to high.
  for (std::size_t i = 0; i <= page.entries.size(); ++i) {
    const bool is_tail = i == page.entries.size();
    const raw::index_entry& entry = is_tail ? page.tail : page.entries[i];
    const key_range below{range.low, is_tail ? range.high : entry.key};
    const int child_height = check_subtree(walk, entry.child, below);
    if (child_height == 0) return 0;
    if (i > 0 && child_height != height) return reject(db, "index page %u is lopsided", base);
    // The child has just passed check_subtree, so it is in the map and this lookup adds no page.
    if (entry.count != entries_below(db.index_pages[entry.child])) {
      return reject(db, "index page %u: wrong count for child %u", base, entry.child);
    }
    height = child_height;
    range.low = below.high;
  }
  return height + 1;
}

// Gives the names in each type's index.
names_by_type check_indexes(raw::database& db) {
  names_by_type names;
  std::set<std::uint32_t> visited;
  for (const auto& [id, type] : dictionary_of(db)) {
    if (type->type != raw::entity_definition || raw::index_root(*type) == 0) continue;
    index_walk walk{.db = db, .visited = visited, .names = names[id]};
    // A height other than 0 means that a leaf was taken, so last_leaf is not null here.
    if (check_subtree(walk, raw::index_root(*type), {}) != 0 && walk.last_leaf->next_leaf != 0) {
      reject(db, "the last leaf of %s has a link", type->name);
    }
  }
  // An update that fails may leave behind the pages it had got, but nothing in them.
  for (const auto& [base, page] : db.index_pages) {
    if (!visited.contains(base) && !page.entries.empty()) {
      reject(db, "index page %u is in no index", base);
    }
  }
  return names;
}

void compare_with_records(raw::database& db, names_by_type& indexed) {
  names_by_type stored;
  for (const auto& [key, record] : db.records) {
    if (!record.name.empty()) stored[record.type].emplace_back(record.name, key);
  }
  for (const auto& [id, type] : dictionary_of(db)) {
    if (type->type != raw::entity_definition) continue;
    // A type without an index must have no indexed names, so its records are dropped and whatever
    // was indexed counts as odd.
    if (!raw::is_indexed(*type)) stored[id].clear();
    std::ranges::sort(stored[id]);
    std::ranges::sort(indexed[id]);
    named_records odd;
    // Both lists are sorted by name and dbkey, as the set operation needs. It keeps what one side
    // has more often than the other, so an index that holds a record twice is found as well as one
    // that lacks it.
    std::ranges::set_symmetric_difference(stored[id], indexed[id], std::back_inserter(odd));
    if (!odd.empty()) {
      reject(db, "the index of %s and its records disagree on %s (%u)", type->name,
             odd.front().first, odd.front().second);
    }
  }
}

enum class index_contents { compared, ignored };

::testing::AssertionResult check(std::string_view database_name, index_contents contents) {
  raw::database db = raw::read_database(database_name);
  // The first check that fails ends the chain, so the index walk sees only a database whose pages,
  // types and links have passed.
  if (db.fault.empty() && check_free_ring(db) && check_buckets(db) && check_catalog(db) &&
      check_types(db) && check_links(db)) {
    names_by_type indexed = check_indexes(db);
    if (contents == index_contents::compared) compare_with_records(db, indexed);
  }
  if (db.fault.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << database_name << ": " << db.fault;
}

// The listing

std::string readable(std::string_view bytes) {
  constexpr std::string_view digits = "0123456789ABCDEF";
  std::string text;
  // Bytes are taken as unsigned, so those from 0x80 on give valid digits. Byte 31 becomes \x1F: 31
  // / 16 is 1 and 31 % 16 is 15.
  for (const std::uint8_t byte : bytes_of(bytes)) {
    if (byte >= ' ' && byte <= '~') {
      text += static_cast<char>(byte);
    } else {
      text += {'\\', 'x', digits[byte / 16], digits[byte % 16]};
    }
  }
  return text;
}

std::string name_of(const dictionary& types, int id) {
  const auto found = types.find(id);
  return found != types.end() ? found->second->name : "?";
}

// A dbkey without a record gives "?", so that a dangling link still gets its line in the listing.
std::string label_of(const raw::database& db, const dictionary& types, std::uint32_t key) {
  const auto found = db.records.find(key);
  if (found == db.records.end()) return "?";
  return name_of(types, found->second.type) + " " + readable(found->second.name);
}

}  // namespace

::testing::AssertionResult is_sound_database(std::string_view database_name) {
  return check(database_name, index_contents::compared);
}

::testing::AssertionResult is_sound_but_for_index_contents(std::string_view database_name) {
  return check(database_name, index_contents::ignored);
}

std::vector<std::string> list_database(std::string_view database_name) {
  const raw::database db = raw::read_database(database_name);
  if (!db.fault.empty()) {
    ADD_FAILURE() << database_name << ": " << db.fault;
    return {};
  }
  const dictionary types = dictionary_of(db);
  std::vector<std::string> lines;
  for (const auto& [key, record] : db.records) {
    if (record.type < raw::first_type_id) continue;
    const std::string label = label_of(db, types, key);
    lines.push_back(record.data.empty() ? label : label + " = " + readable(record.data));
    for (const raw::link& link : record.links) {
      // The negative half is the same link seen from its other end; listing it too would show each
      // link twice.
      if (link.code < 0) continue;
      lines.push_back(label + " -" + name_of(types, link.code) + "-> " +
                      label_of(db, types, link.partner));
    }
  }
  std::ranges::sort(lines);
  return lines;
}

}  // namespace qrx::testing
