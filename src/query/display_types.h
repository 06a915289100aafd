// The types by which a browser offers components. Most are found through an unqualified twin: one
// record for each name, whose instances are the records of that name in the source files.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/cs_types.h"
#include "support/kr_match.h"
#include "support/kr_memory.h"

namespace qrx {

// The twin of a display type; for any other name, that name.
std::string_view twin_type_name(std::string_view type_name);

// The name without a leading "Unqualified".
std::string_view strip_unqualified(std::string_view type_name);

// Both take a name with or without "Unqualified".
bool is_data_type_name(std::string_view type_name);
bool is_jcl_type_name(std::string_view type_name);

struct display_type_list {
  std::int16_t number = 0;  // the index of the last row
  zone_vector<std::string_view> display_names;
  zone_vector<std::string_view> twin_names;
};

display_type_list list_display_types();

// Twin records of a display type, in key order.
struct object_page {
  std::int32_t total = 0;
  std::int32_t start = 0;  // the position of the first listed record, from 0
  std::int32_t count = 0;
  dbkey_list objects;

  // For each listed record, whether it only stands in for a source file, program, job, procedure
  // or map that is not loaded.
  zone_vector<bool> placeholders;
};

// The three listings give nothing for a name that is no display type, and when the engine refuses
// or fails; `cs_status` then says why.

// All the records and their total. The count is 0 and there are no placeholder flags.
std::optional<object_page> list_display_type_objects(cs_handle* db, std::string_view type_name);

// `count` records from position `start`, or all the rest for a count of 0; at most 16,381.
std::optional<object_page> page_display_type_objects(cs_handle* db, std::string_view type_name,
                                                     std::int32_t start, std::int32_t count);

// The records whose keys match a `kr_match` pattern.
std::optional<object_page> search_display_type_objects(cs_handle* db, std::string_view type_name,
                                                       std::string_view pattern,
                                                       letter_case letters);

bool has_display_type_objects(cs_handle* db, std::string_view type_name);

}  // namespace qrx
