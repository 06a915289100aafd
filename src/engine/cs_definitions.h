// The records that define types. Each is stored under the type's name, and this is its data:
//
//   entity type:   0 i16 indexed   2 i16 type id   4 i16 link slots   12 u32 bucket count
//                 16 u32 root page of the name index, or 0            24 bytes, the rest zero
//   relation type: 0 i16 code      2 the inverse name and its NUL
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cs_handle.h"

namespace qrx {

inline constexpr std::size_t max_type_name = 255;

struct cs_entitydef {
  bool indexed = false;
  std::int16_t id = 0;
  std::int16_t link_slots = 0;
  std::uint32_t bucket_count = 0;
  dbkey index_root = 0;
};

struct cs_reldef {
  std::int16_t code = 0;
  std::string inverse;
};

// Both fail with `inconsistent`.
std::optional<cs_entitydef> load_entity_definition(byte_view data);
std::optional<cs_reldef> load_relation_definition(byte_view data);

std::vector<std::uint8_t> definition_data(const cs_entitydef& definition);
std::vector<std::uint8_t> definition_data(const cs_reldef& definition);

// The definition record of that name, of either kind; user records are passed over. Fails with
// `not_a_definition` when only they have the name, and with `not_found` when nothing has.
dbkey find_definition(cs_handle* db, std::string_view name);

// The index root as the definition record holds it; 0 for a relation type or without an index page.
// Nothing after a failure.
std::optional<dbkey> cs_btgetroot(cs_handle* db, dbkey definition);

// The same for a loaded type. It costs no read while the handle has the writer lock; without that,
// another program may have moved the root since the descriptor was loaded.
std::optional<dbkey> current_index_root(cs_handle* db, const cs_typedesc* type);

// Within an update: changes the root in the definition record and in the descriptor.
bool cs_btsetroot(cs_handle* db, const cs_typedesc* type, dbkey root);

}  // namespace qrx
