// The types that pass between the engine and its callers.
//
// Every operation takes the open database first. One that fails gives false, null, dbkey 0 or a
// failed list, and leaves the reason in `cs_status`. It has then changed no record, link or index
// entry; cs_records.h names the one exception.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/cs_status.h"
#include "support/kr_bytes.h"
#include "support/kr_list.h"

namespace qrx {

// The address of a record, which it keeps for life. 0 is no record.
using dbkey = std::uint32_t;

using dbkey_list = zone_list<dbkey>;

// An open database.
struct cs_handle;

enum class type_kind : std::int16_t { entity = 1, relation = 2 };

// An entity type, or one direction of a relation type. It belongs to the handle that loaded it and
// lives until `cs_close`.
struct cs_typedesc {
  type_kind kind;
  std::int16_t id;  // the type id, or the relation code: negative for the inverse direction
  std::string_view name;
  const cs_typedesc* inverse;  // of a relation type

  // Of an entity type:
  dbkey definition;
  std::int16_t link_slots;  // the free link entries that a new record gets
  bool indexed;
  dbkey index_root;
  std::int32_t index_entries;  // kept in memory only
  std::uint32_t bucket_count;  // of the database when the type was defined

  std::uint8_t validity;
};

using entity_type_handle = const cs_typedesc*;
using relation_type_handle = const cs_typedesc*;

}  // namespace qrx
