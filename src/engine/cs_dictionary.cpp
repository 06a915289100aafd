#include "engine/cs_dictionary.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <variant>

#include "engine/cs_buckets.h"
#include "engine/cs_cache.h"
#include "engine/cs_definitions.h"
#include "engine/cs_link_entries.h"
#include "engine/cs_pages.h"
#include "engine/cs_placement.h"
#include "engine/cs_type_table.h"
#include "engine/cs_updates.h"

namespace qrx {
namespace {

constexpr std::size_t max_definition_data = sizeof(cs_reldef::code) + max_type_name + 1;

bool is_type_name(std::string_view name) {
  return is_valid_name(name) && name.size() <= max_type_name;
}

using definition = std::variant<cs_entitydef, cs_reldef>;

struct stored_definition {
  std::string name;
  definition fields;
};

// What the data of a definition record of that record type holds.
std::optional<definition> load_definition(int record_type, byte_view data) {
  if (record_type == entity_definition_type) {
    if (auto entity = load_entity_definition(data)) return *entity;
  } else if (record_type == relation_definition_type) {
    if (auto relation = load_relation_definition(data)) return std::move(*relation);
  } else {
    return damaged(std::nullopt);
  }
  return std::nullopt;
}

// The data of a definition record, which may lie in several parts.
std::optional<record_contents> read_definition_data(cs_handle* db, const record_part& first,
                                                    byte_span buffer) {
  if (!is_first_part(first)) return damaged(std::nullopt);
  auto contents = cs_getrec(db, first, buffer);
  if (!contents) return std::nullopt;
  if (contents->name.empty() || contents->data_size > buffer.size()) return damaged(std::nullopt);
  return contents;
}

// The definition in a record that the catalog or a name leads to.
std::optional<stored_definition> read_definition(cs_handle* db, dbkey record) {
  const auto first = get_linked_part(db, record);
  if (!first) return std::nullopt;
  std::array<std::uint8_t, max_definition_data> buffer{};
  auto contents = read_definition_data(db, *first, buffer);
  if (!contents) return std::nullopt;
  auto fields = load_definition(first->header.type, byte_view(buffer).first(contents->data_size));
  if (!fields) return std::nullopt;
  return stored_definition{std::move(contents->name), std::move(*fields)};
}

bool note_loaded_definition(cs_handle* db, dbkey record, const std::optional<definition>& fields) {
  return fields &&
         std::visit([&](const auto& one) { return note_definition(db, record, one); }, *fields);
}

const cs_typedesc* load_type(cs_handle* db, dbkey record) {
  const auto stored = read_definition(db, record);
  if (!stored) return nullptr;
  if (const cs_typedesc* loaded = find_type_descriptor(db, stored->name)) return loaded;
  return std::visit(
      [&](const auto& fields) { return enter_type(db, stored->name, record, fields); },
      stored->fields);
}

// The definitions that the catalog lists.
std::optional<std::vector<dbkey>> listed_definitions(cs_handle* db) {
  const auto catalog = get_linked_part(db, cs_catalog);
  if (!catalog) return std::nullopt;
  if (catalog->header.type != catalog_type) return damaged(std::nullopt);
  std::vector<dbkey> records;
  if (!cs_getlinks(db, cs_catalog, [&](cs_link entry) { records.push_back(entry.partner); })) {
    return std::nullopt;
  }
  return records;
}

// The number of definitions in the catalog.
std::optional<int> cs_countlinks(cs_handle* db) {
  const auto catalog = cs_readrec(db, cs_catalog);
  if (!catalog) return std::nullopt;
  if (catalog->part.header.type != catalog_type) return damaged(std::nullopt);
  int count = 0;
  if (!cs_getlinks(db, cs_catalog, [&](cs_link /*entry*/) { ++count; })) return std::nullopt;
  return count;
}

// Within an update. `definition_for` makes the definition once its id is known.
template <class MakeDefinition>
const cs_typedesc* add_definition(cs_handle* db, int record_type, std::string_view name,
                                  MakeDefinition definition_for) {
  const std::optional<int> count = cs_countlinks(db);
  if (!count || first_user_type + *count > max_type_id) return fail(cs_code::store_failed, nullptr);
  const auto made = definition_for(static_cast<std::int16_t>(first_user_type + *count));
  const std::optional<dbkey> start = cs_bucket(db, cs_hash(db, name));
  if (!start) return nullptr;
  const auto record =
      cs_putrec(db, *start, make_record(record_type, name, definition_data(made), 0));
  if (!record || !cs_addlink(db, cs_catalog, {0, *record})) return nullptr;
  cs_typedesc* type = enter_type(db, name, *record, made);
  if (type != nullptr) db->pending.types.push_back({.type = type});
  return type;
}

template <class MakeDefinition>
const cs_typedesc* define_type(cs_handle* db, int record_type, std::string_view name,
                               MakeDefinition definition_for) {
  if (const cs_typedesc* existing = cs_gettype(db, name)) return existing;
  if (cs_status != cs_code::not_found && cs_status != cs_code::not_a_definition) return nullptr;
  cs_status = cs_code::ok;
  // All or nothing in direct mode too: a refused definition stores nothing, and uses up no id.
  return run_update(db, [&]() -> const cs_typedesc* {
    // Without the writer lock another program may have defined it since the look above, which
    // came before the update waited for the journal's lock.
    if (!db->has_writer_lock) {
      if (const dbkey record = find_definition(db, name)) return load_type(db, record);
      if (cs_status != cs_code::not_found && cs_status != cs_code::not_a_definition) return nullptr;
      cs_status = cs_code::ok;
    }
    return add_definition(db, record_type, name, definition_for);
  });
}

}  // namespace

bool check_definitions(cs_handle* db) {
  auto records = listed_definitions(db);
  if (!records) return false;
  forget_unloaded_definitions(db);
  // They lie together in a few pages, and a page is fetched once for all the definitions in it.
  std::ranges::sort(*records);
  const cs_page* page = nullptr;
  for (const dbkey record : *records) {
    if (page == nullptr || page->base != page_base(db, record)) page = cs_getpage(db, record);
    const auto first = page != nullptr ? get_linked_part(*page, record) : std::nullopt;
    if (!first) return false;
    if (is_first_part(*first) && first->header.next == 0) {
      if (!note_loaded_definition(db, record, load_definition(first->header.type, first->data))) {
        return false;
      }
      continue;
    }
    page = nullptr;  // the other parts are fetched in its place
    std::array<std::uint8_t, max_definition_data> buffer{};
    const auto contents = read_definition_data(db, *first, buffer);
    if (!contents ||
        !note_loaded_definition(
            db, record,
            load_definition(first->header.type, byte_view(buffer).first(contents->data_size)))) {
      return false;
    }
  }
  return true;
}

bool are_relation_codes(cs_handle* db, std::span<const int> codes) {
  if (codes.empty()) return true;
  // The page cache may hold the catalog as it was before: what it holds of this handle's own
  // changes stays, the rest is read from the files.
  if (has_cache(db)) forget_unmodified_pages(db);
  if (!check_definitions(db)) return false;
  return std::ranges::all_of(codes, [&](int code) { return is_known_relation_code(db, code); }) ||
         damaged();
}

entity_type_handle cs_define(cs_handle* db, std::string_view name, std::int16_t link_slots,
                             name_index index) {
  if (!cs_enter(db, is_type_name(name) && link_slots >= 0)) return nullptr;
  return define_type(db, entity_definition_type, name, [&](std::int16_t id) {
    return cs_entitydef{index == name_index::kept, id, link_slots, db->bucket_count};
  });
}

relation_type_handle cs_definerel(cs_handle* db, std::string_view name, std::string_view inverse) {
  if (!cs_enter(db, is_type_name(name) && is_type_name(inverse))) return nullptr;
  return define_type(db, relation_definition_type, name, [&](std::int16_t code) {
    return cs_reldef{code, std::string(inverse)};
  });
}

const cs_typedesc* cs_gettype(cs_handle* db, std::string_view name) {
  if (!cs_enter(db, is_valid_name(name))) return nullptr;
  if (const cs_typedesc* loaded = find_type_descriptor(db, name)) return loaded;
  const dbkey record = find_definition(db, name);
  return record != 0 ? load_type(db, record) : nullptr;
}

dbkey_list cs_loadtypes(cs_handle* db, std::vector<const cs_typedesc*>& types) {
  types.clear();
  if (!cs_enter(db)) return dbkey_list::failure();
  const auto listed = listed_definitions(db);
  if (!listed) return dbkey_list::failure();
  dbkey_list records;
  for (const dbkey record : *listed) {
    records.push_back(record);
    const cs_typedesc* type = load_type(db, record);
    if (type == nullptr) {
      types.clear();
      return dbkey_list::failure();
    }
    types.push_back(type);
    if (type->inverse != nullptr) types.push_back(type->inverse);
  }
  return records;
}

}  // namespace qrx
