// A database as its files hold it.
//
// This reader knows docs/file-format.md and nothing of the engine, so that the tests have a second
// opinion on every byte. It judges each header, page and record by itself; how they fit together is
// judged in structure_check.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/kr_format.h"

namespace qrx::testing::raw {

// Record types and page trailers with a fixed meaning.
inline constexpr int entity_definition = 1;
inline constexpr int relation_definition = 2;
inline constexpr int catalog = 3;
inline constexpr int first_type_id = 4;
inline constexpr std::uint32_t leaf_kind = 1;
inline constexpr std::uint32_t node_kind = 2;

struct page {
  std::uint32_t base = 0;
  std::size_t file_offset = 0;  // in its own area's file
  std::size_t free_offset = 0;
  std::size_t free_bytes = 0;
  std::uint32_t count = 0;
  std::uint32_t previous_free = 0;
  std::uint32_t back_link = 0;  // or the next free page
  std::uint32_t trailer = 0;

  bool is_index() const { return trailer == leaf_kind || trailer == node_kind; }
  bool is_free() const { return previous_free != 0; }
};

struct link {
  int code = 0;  // 0 in the catalog
  std::uint32_t partner = 0;
};

struct record {
  int type = 0;
  std::string name;
  std::string data;
  std::vector<link> links;
  std::vector<std::uint32_t> parts;
  std::size_t offset = 0;  // of the first part in its page
};

struct index_entry {
  std::string key;
  std::vector<std::uint32_t> records;  // in a leaf
  std::uint32_t child = 0;             // in a node
  std::uint32_t count = 0;
};

struct index_page {
  bool is_leaf = false;
  std::vector<index_entry> entries;
  std::uint32_t next_leaf = 0;
  index_entry tail;  // a node's last child, which has no key
};

struct database {
  std::string fault;  // the first one met; when set, the rest may be incomplete

  std::size_t page_size = 0;
  std::uint32_t slots = 0;
  std::uint32_t free_anchor = 0;
  std::vector<std::uint32_t> buckets;
  std::vector<page> pages;                          // of all areas, in dbkey order
  std::map<std::uint32_t, record> records;          // by dbkey
  std::map<std::uint32_t, index_page> index_pages;  // by base
};

// The name is the one that opens the database.
database read_database(std::string_view name);

// The page that holds the dbkey; null when none does.
const page* page_of(const database& db, std::uint32_t key);

// The fields of a definition record.
int defined_id(const record& definition);
bool is_indexed(const record& definition);
std::uint32_t index_root(const record& definition);

// Notes the fault unless one is noted already, and returns false.
template <class... Args>
bool reject(database& db, std::string_view format, const Args&... arguments) {
  if (db.fault.empty()) db.fault = formatted(format, arguments...);
  return false;
}

}  // namespace qrx::testing::raw
