// Named records of an entity type.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/cs_types.h"

namespace qrx {

// Header, name, data and link entries of a new record together.
inline constexpr std::size_t max_record_size = 32767;

// A record of that type and name is refused (`duplicate`) only when it is met on the way to a place
// for the new one. To be sure of one record a name, find first. A record that is too large, or
// whose name is too long for the database's pages, is a `bad_argument`.
dbkey cs_store(cs_handle* db, entity_type_handle type, std::string_view name, byte_view data = {});

// Fills `out` with the bytes that follow the record's name, its data first, and then zeros. With a
// null type it finds a record of any type, and fills `out` from the record's header on.
dbkey cs_find(cs_handle* db, entity_type_handle type, std::string_view name, byte_span out = {});

struct cs_record {
  entity_type_handle type = nullptr;
  std::string name;
  std::size_t data_size = 0;  // all of it, however much was asked for
};

// Reads a record, and as much of its data as fits into `data`.
std::optional<cs_record> cs_findpos(cs_handle* db, dbkey record, byte_span data = {});

// Overwrites the data, whose size never changes: what is given beyond it is ignored, and what is
// not given becomes zero. No data at all is a `bad_argument`.
dbkey cs_modify(cs_handle* db, dbkey record, byte_view data);

// Delete a record with every link to it and, if its type is loaded, its index entry. The next store
// may reuse its dbkey. In direct mode a delete that touches many pages is written in steps; if it
// fails, some of the links may be gone, and it can be tried again.
bool cs_deletepos(cs_handle* db, dbkey record);
bool cs_delete(cs_handle* db, entity_type_handle type, std::string_view name);

// As `cs_find` and `cs_findpos`, and in transaction mode the record's page is then held for update.
dbkey cs_findupd(cs_handle* db, entity_type_handle type, std::string_view name, byte_span out = {});
std::optional<cs_record> cs_findposupd(cs_handle* db, dbkey record, byte_span data = {});

// A record that only its dbkey and its links lead to.
dbkey cs_storeunnamed(cs_handle* db, entity_type_handle type, byte_view data);

// As `cs_store`. In transaction mode its pages, and all that are fetched for update after it, stay
// held beyond the commit: until `cs_releaserec` or `cs_releaseall`.
dbkey cs_storekeep(cs_handle* db, entity_type_handle type, std::string_view name, byte_view data);

}  // namespace qrx
