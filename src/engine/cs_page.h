// The frame that data pages and index pages share. P is the page size.
//
//        0  u32 base: the dbkey of slot 0. Never read: these bytes are the page's lock region
//        4  u8  validity byte
//        6  i16 free offset: the first byte after the used area
//        8  i16 free bytes
//       12  u32 slots in use
//       16  u32 previous page of the free ring; 0 on a page in use
//       20  u32 back link into the previous page of the bucket chain, or next page of the free ring
//       24      the used area, packed upward
//   P-6-2i  i16 slot i
//      P-4  u32 trailer: the next page of the bucket chain or 0, or the kind of an index page
//
// The frame of every fetched page has passed `check_frame`. What a slot holds has not been checked.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/cs_format.h"

namespace qrx {

// The bytes of one page in memory. The page layer owns them.
struct cs_page {
  dbkey base = 0;
  byte_span bytes;
};

namespace cs_pagehdr {
inline constexpr cs_field<dbkey> base{0};
inline constexpr cs_field<std::uint8_t> validity{4};
inline constexpr cs_field<std::uint16_t> free_offset{6};
inline constexpr cs_field<std::uint16_t> free_bytes{8};
inline constexpr cs_field<std::uint32_t> slot_count{12};
inline constexpr cs_field<dbkey> ring_previous{16};
inline constexpr cs_field<dbkey> ring_next{20};
inline constexpr cs_field<dbkey> back_link{20};
}  // namespace cs_pagehdr

inline constexpr std::size_t page_header_size = 24;
inline constexpr std::size_t slot_size = 2;
inline constexpr std::size_t trailer_size = 4;

// The trailers of index pages.
inline constexpr std::uint32_t leaf_mark = 1;
inline constexpr std::uint32_t node_mark = 2;

// The free bytes of an empty page.
constexpr std::size_t page_capacity(std::size_t page_size) {
  return page_size - page_header_size - trailer_size;
}

inline std::size_t free_offset(const cs_page& page) {
  return load_field(page.bytes, cs_pagehdr::free_offset);
}

inline std::size_t free_bytes(const cs_page& page) {
  return load_field(page.bytes, cs_pagehdr::free_bytes);
}

inline std::size_t slot_count(const cs_page& page) {
  return load_field(page.bytes, cs_pagehdr::slot_count);
}

// Sets the free offset and the slots in use, and the free bytes to the gap between them.
inline void set_page_use(cs_page& page, std::size_t used_end, std::size_t slots) {
  store_field(page.bytes, cs_pagehdr::free_offset, used_end);
  store_field(page.bytes, cs_pagehdr::slot_count, slots);
  store_field(page.bytes, cs_pagehdr::free_bytes,
              page.bytes.size() - trailer_size - slots * slot_size - used_end);
}

inline cs_field<std::int16_t> slot_field(const cs_page& page, std::size_t slot) {
  return {page.bytes.size() - trailer_size - (slot + 1) * slot_size};
}

inline int slot_value(const cs_page& page, std::size_t slot) {
  return load_field(page.bytes, slot_field(page, slot));
}

inline void set_slot_value(cs_page& page, std::size_t slot, std::integral auto value) {
  store_field(page.bytes, slot_field(page, slot), value);
}

inline std::uint32_t trailer(const cs_page& page) {
  return load_le<std::uint32_t>(page.bytes, page.bytes.size() - trailer_size);
}

inline void set_trailer(cs_page& page, std::uint32_t value) {
  store_le<std::uint32_t>(page.bytes, page.bytes.size() - trailer_size, value);
}

inline dbkey back_link(const cs_page& page) {
  return load_field(page.bytes, cs_pagehdr::back_link);
}

inline bool is_index_page(const cs_page& page) {
  return trailer(page) == leaf_mark || trailer(page) == node_mark;
}

inline bool is_free_page(const cs_page& page) {
  return load_field(page.bytes, cs_pagehdr::ring_previous) != 0;
}

// A data page that is in use.
inline bool is_record_page(const cs_page& page) {
  return !is_index_page(page) && !is_free_page(page);
}

// Makes it an empty data page that nothing follows or precedes.
void format_page(cs_page& page);

// Whether the page has its validity byte (`invalid`), and keeps the rules of `check_page_space` and
// `check_ring_fields` (`inconsistent`). A page that was never used is made an empty one.
bool check_frame(cs_page& page, std::size_t slots_per_page);

// A page that was never used has the validity byte and nothing else up to its trailer, which
// `check_frame` keeps: it must change it. A page whose other bytes are not all 0 is read as used.
bool is_unused(const cs_page& page);

// The free offset, the free bytes and the slots in use agree: free bytes are exactly
// P - 4 - 2 x slots - free offset, with the used area from 24 on and at most S slots.
bool check_page_space(const cs_page& page, std::size_t slots_per_page);

// A page in use has no free-ring fields: one that names a previous page of the ring has no slots.
bool check_ring_fields(const cs_page& page);

// The same checks, for a page that `is_unused` does not hold for. They change nothing.
bool check_used_frame(const cs_page& page, std::size_t slots_per_page);

}  // namespace qrx
