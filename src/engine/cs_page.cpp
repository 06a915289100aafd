/*
 * Formats pages and checks their frames. `check_frame` first turns a page that was never used into
 * an empty one, whose zero free offset would otherwise fail the space check, and then applies the
 * same tests to both kinds.
 */
#include "engine/cs_page.h"

#include <algorithm>

#include "engine/cs_failure.h"

namespace qrx {

void format_page(cs_page& page) {
  std::ranges::fill(page.bytes, std::uint8_t{0});
  store_field(page.bytes, cs_pagehdr::base, page.base);
  store_field(page.bytes, cs_pagehdr::validity, validity_byte);
  set_page_use(page, page_header_size, 0);
}

bool check_frame(cs_page& page, std::size_t slots_per_page) {
  if (load_field(page.bytes, cs_pagehdr::validity) == validity_byte && is_unused(page)) {
    // Formatting clears the whole page, so the trailer is saved and put back.
    const std::uint32_t next = trailer(page);
    format_page(page);
    set_trailer(page, next);
  }
  return check_used_frame(page, slots_per_page);
}

bool is_unused(const cs_page& page) {
  if (free_offset(page) != 0 || slot_count(page) != 0) return false;
  // Skips the 4 lock bytes and the validity byte.
  const byte_view body = page.bytes.subspan(5, page.bytes.size() - 5 - trailer_size);
  return std::ranges::all_of(body, [](std::uint8_t byte) { return byte == 0; });
}

bool check_page_space(const cs_page& page, std::size_t slots_per_page) {
  // With 1024 bytes, 2 slots and a free offset of 100, the free bytes must be 916: 100 + 916 + 4 +
  // 4 = 1024.
  const std::size_t accounted =
      free_offset(page) + free_bytes(page) + slot_count(page) * slot_size + trailer_size;
  return free_offset(page) >= page_header_size && slot_count(page) <= slots_per_page &&
         accounted == page.bytes.size();
}

bool check_ring_fields(const cs_page& page) { return !is_free_page(page) || slot_count(page) == 0; }

bool check_used_frame(const cs_page& page, std::size_t slots_per_page) {
  if (load_field(page.bytes, cs_pagehdr::validity) != validity_byte) return fault(cs_code::invalid);
  if (!check_page_space(page, slots_per_page) || !check_ring_fields(page)) return damaged();
  return true;
}

}  // namespace qrx
