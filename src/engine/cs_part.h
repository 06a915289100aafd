// The layout of a record part, and of the link entries at its end.
//
//    0 i16 length, with this header; negative in a continuation
//    2 i16 record type; negated in a continuation that starts inside the data
//    4 i16 data bytes in this part; negated in a continuation that holds the rest of the name
//    6 i16 0
//    8 u32 dbkey of the next part, or 0
//   12     the name and its NUL, the data, the link entries
//
// A first part without a NUL holds only the start of the name. A continuation without data holds
// only links. The catalog has no name, and its entries are bare dbkeys.
//
//   link entry:  0 i16 relation code, 0 when free   2 i16 0   4 u32 dbkey of the partner
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "engine/cs_page.h"

namespace qrx {

inline constexpr int entity_definition_type = 1;
inline constexpr int relation_definition_type = 2;
inline constexpr int catalog_type = 3;
inline constexpr int first_user_type = 4;
inline constexpr int max_type_id = 32767;

// The dbkey of the record that lists the definitions.
inline constexpr dbkey cs_catalog = 0;

inline constexpr std::size_t part_header_size = 12;
inline constexpr std::size_t link_entry_size = 8;
inline constexpr std::size_t catalog_entry_size = 4;

struct cs_rechdr {
  int length = 0;
  int type = 0;
  int data = 0;
  dbkey next = 0;
};

inline cs_rechdr load_part_header(byte_view part) {
  return {load_le<std::int16_t>(part, 0), load_le<std::int16_t>(part, 2),
          load_le<std::int16_t>(part, 4), load_le<dbkey>(part, 8)};
}

void store_part_header(byte_span part, const cs_rechdr& header);

inline std::size_t magnitude(int field) { return static_cast<std::size_t>(std::abs(field)); }

// An entry of the catalog has the code 0.
struct cs_link {
  int code = 0;
  dbkey partner = 0;

  bool operator==(const cs_link&) const = default;
};

// A part whose sizes add up. It points into its page, and is stale once parts there have moved.
struct record_part {
  dbkey key = 0;
  std::size_t offset = 0;  // in the page
  cs_rechdr header;
  byte_span bytes;  // all of it
  byte_span name;   // with the NUL, if that is here
  byte_span data;
  byte_span links;
};

inline bool is_first_part(const record_part& part) { return part.header.length > 0; }
inline bool holds_only_links(const record_part& part) {
  return !is_first_part(part) && part.header.data == 0;
}

// False for every slot of an index page or a free page.
inline bool holds_part(const cs_page& page, std::size_t slot) {
  return is_record_page(page) && slot < slot_count(page) && slot_value(page, slot) != 0;
}

// The part in a slot. Fails with `not_found` when there is none, and with `inconsistent` when it
// does not lie in the used area, its sizes don't add up or it breaks `check_link_area`.
std::optional<record_part> part_in_slot(const cs_page& page, std::size_t slot);

// A name among the records whose types lie in a range. The catalog is never one of them.
struct name_query {
  std::string_view name;
  int lowest_type = entity_definition_type;
  int highest_type = max_type_id;
};

// The next slot, from `slot` on, that needs a closer look: it holds a first part that has the name,
// or as much of it as the part has room for, or it is damaged. The slot count when there is none.
std::size_t next_candidate(const cs_page& page, std::size_t slot, const name_query& query);

inline std::size_t entry_size(const record_part& part) {
  return part.header.type == catalog_type ? catalog_entry_size : link_entry_size;
}

inline std::size_t link_capacity(const record_part& part) {
  return part.header.type == catalog_type ? part.links.size() / catalog_entry_size
                                          : part.links.size() / link_entry_size;
}

// The link area is a whole number of entries. A part that breaks it is read out of step, as when
// the NUL of its name is gone, and `part_in_slot` refuses it.
inline bool check_link_area(const record_part& part) {
  return part.links.size() % entry_size(part) == 0;
}

// How many of the part's entries are in use. They come first, and the entries after the first free
// one are free too: one in use among them is damage, and gives nothing (`inconsistent`). The first
// `known` entries may be taken to be in use.
std::optional<std::size_t> used_links(const record_part& part, std::size_t known = 0);

inline cs_link load_link(const record_part& part, std::size_t index) {
  if (part.header.type == catalog_type) {
    return {0, load_le<dbkey>(part.links, index * catalog_entry_size)};
  }
  return {load_le<std::int16_t>(part.links, index * link_entry_size),
          load_le<dbkey>(part.links, index * link_entry_size + 4)};
}

// `entry` is the room of one entry, of either size.
void store_link(byte_span entry, cs_link link);

// Where a link is among the used entries of a part, if it is there, and how many are in use.
struct link_search {
  std::optional<std::size_t> index;
  std::size_t used = 0;
};

// Nothing, with `inconsistent`, when the part breaks the rule of `used_links`.
std::optional<link_search> find_link(const record_part& part, cs_link link);

}  // namespace qrx
