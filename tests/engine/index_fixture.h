// A database with one indexed type, and ways to fill, see and damage its index.
#pragma once

#include <gmock/gmock.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cs_database.h"
#include "engine/cs_dictionary.h"
#include "engine/cs_index.h"
#include "engine/cs_updates.h"
#include "testing/raw_database.h"
#include "testing/scratch_directory.h"

namespace qrx::testing {

struct indexed_database {
  static constexpr std::string_view name = "names";
  static constexpr const char* file = "names.mdb";

  scratch_directory scratch;
  cs_database handle;
  cs_handle* db = nullptr;
  entity_type_handle type = nullptr;

  indexed_database(int page_size, int slots, int planned_records = 50) {
    cs_setparam(CS_PAGESIZE, page_size);
    cs_setparam(CS_SLOTSPERPAGE, slots);
    handle = cs_create(name, planned_records);
    db = handle.get();
    type = cs_define(db, "Name", 0, name_index::kept);
  }

  void reopen() {
    handle.reset();
    handle = cs_open(name);
    db = handle.get();
    type = cs_gettype(db, "Name");
  }

  // These two change the index alone, so any number will do for a record.
  bool enter(std::string_view key, dbkey record) const {
    cs_status = cs_code::ok;
    return run_update(db, [&] { return cs_btinsert(db, type, record, key); });
  }

  bool remove(std::string_view key, dbkey record) const {
    cs_status = cs_code::ok;
    return run_update(db, [&] { return cs_btdelete(db, type, record, key); });
  }
};

template <class T>
void patch_file(std::size_t offset, T value) {
  std::string bytes(sizeof(T), '\0');
  store_le<T>({reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()}, 0, value);
  std::fstream file(indexed_database::file, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(offset)) << bytes;
}

// The root that the definition record holds.
inline dbkey stored_root(const raw::database& raw) {
  return raw::index_root(raw.records.at(raw.records.at(0).links.front().partner));
}

// Nothing for a failed list, so that it equals no expected one.
inline std::optional<std::vector<dbkey>> keys_of(const dbkey_list& list) {
  if (list.failed()) return std::nullopt;
  return std::vector<dbkey>(list.begin(), list.end());
}

}  // namespace qrx::testing
