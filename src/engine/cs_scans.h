// Reading the name index of an entity type. Names compare bytewise. Where records share a name, the
// two listings give them all and the other operations the first. Inside a transaction they read the
// pages that it holds, with its changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/cs_types.h"
#include "support/kr_match.h"

namespace qrx {

// A longer listing fails with `out_of_memory`.
inline constexpr std::size_t max_index_listing = 16382;

// All records of the type, or those whose names match a `kr_match` pattern, in name order.
dbkey_list cs_findidx(cs_handle* db, std::string_view type_name);
dbkey_list cs_findmatch(cs_handle* db, std::string_view type_name, std::string_view pattern,
                        letter_case letters);

// 0 with the status `ok` when there is no such record. The name need not be in the index.
dbkey cs_btfirst(cs_handle* db, entity_type_handle type);
dbkey cs_btlast(cs_handle* db, entity_type_handle type);
dbkey cs_btnext(cs_handle* db, entity_type_handle type, std::string_view name);
dbkey cs_btprior(cs_handle* db, entity_type_handle type, std::string_view name);

// The number of distinct names.
std::int32_t cs_btcount(cs_handle* db, entity_type_handle type);

// `count` records from position `start`, which counts from 1; all the rest for a count of 0 or
// less. A window longer than a listing may be is cut to 16,381. When there is no such position it
// fails with the status `ok`.
dbkey_list cs_btrange(cs_handle* db, entity_type_handle type, std::int32_t start,
                      std::int32_t count);

// Whether each count in the root page equals that of its child.
bool cs_btcheck(cs_handle* db, entity_type_handle type);

}  // namespace qrx
