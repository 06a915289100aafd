// The layout of an area file, and the two computations whose results are stored in it.
//
//   first area:     | header page | hash table | page 1 | page 2 | ...
//   further areas:  | header page | page 1 | page 2 | ...
//
// Pages are drawn in cs_page.h, record parts in cs_part.h, definitions in cs_definitions.h.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "engine/cs_types.h"

namespace qrx {

// A little-endian number at a fixed place in a layout.
template <std::integral T>
struct cs_field {
  std::size_t offset;
};

template <class T>
T load_field(byte_view bytes, cs_field<T> field) {
  return load_le<T>(bytes, field.offset);
}

// The caller knows that the value fits.
template <class T>
void store_field(byte_span bytes, cs_field<T> field, std::integral auto value) {
  store_le<T>(bytes, field.offset, static_cast<T>(value));
}

// Copies as much as fits, and gives the room that is left. The two may overlap.
inline byte_span copy_into(byte_span room, byte_view bytes) {
  const std::size_t size = std::min(room.size(), bytes.size());
  if (size != 0) std::memmove(room.data(), bytes.data(), size);
  return room.subspan(size);
}

// Marks a handle, a descriptor, an area header and a page.
inline constexpr std::uint8_t validity_byte = 0xDB;

inline constexpr int min_page_size = 400;
inline constexpr int max_page_size = 32767;

// With fewer, the base of a page would read as the mark of an index page.
inline constexpr int min_slots_per_page = 3;
inline constexpr int max_slots_per_page = 32767;

// The start of a header page. The rest is zero, but for the in-use mark in the page's last byte.
//
//    0 u32 first dbkey              20 u32 global number of page 1; 0 in the first area
//    4 u32 last dbkey of page 1     24 i16 20
//    8 u32 planned pages            26 i16 page size
//   12 u32 hash-table bytes         28 i16 slots per page
//   16 u32 anchor of the free ring  30 char[256] file of the next area
//                                  286 u8 validity byte, and a zero
struct cs_areahdr {
  dbkey first = 0;
  std::uint32_t planned_pages = 0;
  std::uint32_t hash_bytes = 0;  // 0 in every area but the first
  std::uint32_t page_size = 0;
  std::uint32_t slots_per_page = 0;
  std::string next_file;  // empty in the last area
};

constexpr std::uint32_t planned_pages_for(std::int32_t records, std::uint32_t slots_per_page) {
  return records < 1 ? 1 : static_cast<std::uint32_t>(records - 1) / slots_per_page + 1;
}

inline constexpr std::size_t area_header_size = 288;
inline constexpr std::size_t ring_anchor_offset = 16;
inline constexpr std::size_t next_file_offset = 30;
inline constexpr std::size_t next_file_size = 256;

inline constexpr std::uint8_t mark_in_use = '~';
inline constexpr std::uint8_t mark_released = ' ';

// Fails with `invalid` without the validity byte, and with `inconsistent` for impossible values.
std::optional<cs_areahdr> load_area_header(const std::array<std::uint8_t, area_header_size>& bytes);

// Fills in a zeroed header page, with an empty free ring.
void store_area_header(byte_span page, const cs_areahdr& header);

// An entry of the hash table is the global number of the page that starts the bucket, or 0.
inline constexpr std::uint32_t hash_entry_size = 4;

// The first number from `planned_records` on that no prime up to 37 divides.
std::uint32_t bucket_count_for(std::uint32_t planned_records);

// A name's bucket is this modulo the bucket count.
std::uint32_t name_hash(std::string_view name);

}  // namespace qrx
