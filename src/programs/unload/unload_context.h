// The state of one file's unload.
//
// Partners are listed before the deletes begin, and the engine hands a freed dbkey out again at
// once. So the unload holds a record not by its bare dbkey but by a `record_ref`, which goes stale
// when that record is deleted, whatever takes its place.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "engine/cs_types.h"

namespace qrx {

enum class unload_kind {
  other = 0,
  cobol_program = 1,
  bms = 2,
  jcl = 3,
  mfs = 4,
  psb = 5,
  dbd = 6,
  db2 = 7,
  cics_tables = 8,
  cobol_copybook = 10,
  text = 11,
};

struct record_ref {
  dbkey key = 0;
  std::uint32_t met_at = 0;  // how many records had been deleted then
};

// A link as its owner sees it.
struct link_ref {
  record_ref owner;
  relation_type_handle relation = nullptr;
  record_ref partner;
};

struct unload_context {
  cs_handle* db = nullptr;
  record_ref source_file;
  std::string file_name;
  std::uint16_t line_count = 0;
  std::int32_t file_code = 0;  // 0 when the file has none
  unload_kind kind = unload_kind::other;

  bool in_nested_copybook = false;   // while the expansion of an inner COPY statement is removed
  bool lacks_system_record = false;  // one that every database holds was not found: damage

  cs_fault_watch faults;
  std::uint32_t deletions = 0;
  std::unordered_map<dbkey, std::uint32_t> deleted_at;  // `deletions` after a dbkey's last delete
};

}  // namespace qrx
