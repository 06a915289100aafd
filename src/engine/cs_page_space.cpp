/*
 * Adds, lengthens and removes parts while keeping the used area of a page without gaps. Parts may
 * move, but each keeps its slot and so its key. Offsets and views taken before such a move no
 * longer hold.
 */
#include "engine/cs_page_space.h"

#include <algorithm>
#include <vector>

#include "engine/cs_failure.h"

namespace qrx {
namespace {

byte_span used_after(const cs_page& page, const record_part& part) {
  return page.bytes.first(free_offset(page)).subspan(part.offset + part.bytes.size());
}

// Moves the parts after this one down over it, and empties its slot.
bool close_gap(cs_page& page, const record_part& part) {
  // Emptied first, so that the loop does not take the part's own offset for one that lies inside
  // it.
  set_slot_value(page, part.key - page.base, 0);
  const std::size_t size = part.bytes.size();
  for (std::size_t slot = 0, slots = slot_count(page); slot < slots; ++slot) {
    const std::size_t offset = static_cast<std::uint16_t>(slot_value(page, slot));
    if (offset < part.offset) continue;
    if (offset < part.offset + size) return damaged();
    // When a part of 40 bytes at 100 goes, a part at 140 moves to 100. The free offset is left to
    // the caller.
    set_slot_value(page, slot, offset - size);
  }
  copy_into(page.bytes.subspan(part.offset), used_after(page, part));
  return true;
}

}  // namespace

dbkey add_part(cs_page& page, const cs_rechdr& header, byte_view body) {
  const std::size_t slots = slot_count(page);
  // Takes the first empty slot, or a new one after the last. The caller must have made sure of the
  // room.
  std::size_t slot = 0;
  while (slot < slots && slot_value(page, slot) != 0) ++slot;
  const std::size_t offset = free_offset(page);
  store_part_header(page.bytes.subspan(offset), header);
  copy_into(page.bytes.subspan(offset + part_header_size), body);
  set_slot_value(page, slot, offset);
  set_page_use(page, offset + part_header_size + body.size(), std::max(slots, slot + 1));
  return page.base + static_cast<dbkey>(slot);
}

byte_span lengthen_part(cs_page& page, const record_part& part, std::size_t growth) {
  const std::size_t size = part.bytes.size();
  // The part goes to the end of the used area, where it can grow. With 40 bytes, a growth of 20
  // and a free offset of 300, it ends up at 260 to 320.
  const byte_span moved = page.bytes.subspan(free_offset(page) - size, size + growth);
  if (!used_after(page, part).empty()) {
    // Closing the gap overwrites the part, hence the copy.
    const std::vector<std::uint8_t> saved(part.bytes.begin(), part.bytes.end());
    if (!close_gap(page, part)) return {};
    copy_into(moved, saved);
    set_slot_value(page, part.key - page.base, free_offset(page) - size);
  }
  std::ranges::fill(moved.last(growth), std::uint8_t{0});
  cs_rechdr header = part.header;
  header.length = static_cast<int>(moved.size()) * (is_first_part(part) ? 1 : -1);
  store_part_header(moved, header);
  set_page_use(page, free_offset(page) + growth, slot_count(page));
  return moved;
}

bool remove_part(cs_page& page, const record_part& part) {
  if (!close_gap(page, part)) return false;
  const std::size_t used_end = free_offset(page) - part.bytes.size();
  std::ranges::fill(page.bytes.subspan(used_end, part.bytes.size()), std::uint8_t{0});
  // Only empty slots at the end are given up. One further in stays, since the keys of later parts
  // count on it.
  std::size_t slots = slot_count(page);
  while (slots > 0 && slot_value(page, slots - 1) == 0) --slots;
  set_page_use(page, used_end, slots);
  return true;
}

}  // namespace qrx
