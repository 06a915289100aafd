// The records of either database, for callers that know a type only by its name. The names are
// those of loaded types; an unknown one gives 0 or a failed list.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cs_types.h"

namespace qrx {

// Null also for the name of a relation.
entity_type_handle find_entity_type(const cs_handle* db, std::string_view name);

// In name order, without the names that begin with "SYS". Valid while the database is open.
std::vector<std::string_view> list_entity_type_names(const cs_handle* db);
std::vector<std::string_view> list_relation_type_names(const cs_handle* db);

// In key order. Fails as `cs_findidx` does, so also above `max_index_listing` records; and for a
// loaded type, counting a record lost, when a record breaks `check_indexed_type`, when the names
// that the records have do not rise in the order of the listing, or when one is listed twice.
dbkey_list list_records_of_type(cs_handle* db, std::string_view type_name);

// A record that the name index of its type lists is one of that type. One that cannot be read or
// is of another type is damage, and counts as a record lost.
bool check_indexed_type(cs_handle* db, dbkey record, entity_type_handle type);

dbkey find_record_by_type_name(cs_handle* db, std::string_view type_name, std::string_view key);

// The partners of that record. The relation may be named by either of its directions.
dbkey_list list_related_records(cs_handle* db, std::string_view type_name, std::string_view key,
                                std::string_view relation_name);

// For a caller who has room for a text of any length.
inline constexpr std::size_t any_size = std::numeric_limits<std::size_t>::max();

// As much of the text as a field of `size` bytes holds beside its NUL.
std::string cut_to_field(std::string_view text, std::size_t size);

struct record_description {
  std::string type_name;
  std::string key;
};

// Each text is cut to a field of its size.
std::optional<record_description> describe_record(cs_handle* db, dbkey record,
                                                  std::size_t type_name_size = any_size,
                                                  std::size_t key_size = any_size);

}  // namespace qrx
