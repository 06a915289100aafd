#include "engine/cs_part.h"

#include "engine/cs_failure.h"

namespace qrx {
namespace {

bool carries_name(const cs_rechdr& header) {
  return header.length > 0 ? header.type != catalog_type : header.data < 0;
}

// How much of a part's body is name. Nothing when the header does not fit the body.
std::optional<std::size_t> name_size_in(const cs_rechdr& header, byte_view body) {
  if (header.length >= 0 && (header.type <= 0 || header.data < 0)) return std::nullopt;
  std::size_t name_size = 0;
  if (carries_name(header)) {
    name_size = load_text(body).size() + 1;
    const bool name_goes_on = name_size > body.size();
    if (name_goes_on && (header.data != 0 || header.next == 0)) return std::nullopt;
    if (name_goes_on) name_size = body.size();
  }
  if (name_size + magnitude(header.data) > body.size()) return std::nullopt;
  return name_size;
}

bool may_be_name(byte_view body, std::string_view name) {
  // Most names in a page differ in their first character, which costs less than a call to compare.
  if (!body.empty() && !name.empty() && body[0] != static_cast<std::uint8_t>(name[0])) return false;
  if (body.size() <= name.size()) return name.starts_with(chars_of(body));
  return body[name.size()] == 0 && chars_of(body).starts_with(name);
}

}  // namespace

void store_part_header(byte_span part, const cs_rechdr& header) {
  store_le<std::int16_t>(part, 0, static_cast<std::int16_t>(header.length));
  store_le<std::int16_t>(part, 2, static_cast<std::int16_t>(header.type));
  store_le<std::int16_t>(part, 4, static_cast<std::int16_t>(header.data));
  store_le<std::int16_t>(part, 6, 0);
  store_le<dbkey>(part, 8, header.next);
}

std::optional<record_part> part_in_slot(const cs_page& page, std::size_t slot) {
  if (!holds_part(page, slot)) return fail(cs_code::not_found, std::nullopt);
  const std::size_t offset = static_cast<std::uint16_t>(slot_value(page, slot));
  if (offset < page_header_size || offset + part_header_size > free_offset(page)) {
    return damaged(std::nullopt);
  }
  const cs_rechdr header = load_part_header(page.bytes.subspan(offset));
  const std::size_t size = magnitude(header.length);
  if (size < part_header_size || offset + size > free_offset(page)) return damaged(std::nullopt);
  const byte_span bytes = page.bytes.subspan(offset, size);
  const byte_span body = bytes.subspan(part_header_size);
  const std::optional<std::size_t> name_size = name_size_in(header, body);
  if (!name_size) return damaged(std::nullopt);
  const std::size_t data_size = magnitude(header.data);
  record_part part{.key = page.base + static_cast<dbkey>(slot),
                   .offset = offset,
                   .header = header,
                   .bytes = bytes,
                   .name = body.first(*name_size),
                   .data = body.subspan(*name_size, data_size),
                   .links = body.subspan(*name_size + data_size)};
  if (!check_link_area(part)) return damaged(std::nullopt);
  return part;
}

std::size_t next_candidate(const cs_page& page, std::size_t slot, const name_query& query) {
  const std::size_t slots = slot_count(page);
  const std::size_t used_end = free_offset(page);
  for (; slot < slots; ++slot) {
    const std::size_t offset = static_cast<std::uint16_t>(slot_value(page, slot));
    if (offset == 0) continue;
    if (offset < page_header_size || offset + part_header_size > used_end) break;
    const cs_rechdr header = load_part_header(page.bytes.subspan(offset));
    if (header.type < query.lowest_type || header.type > query.highest_type) continue;
    if (header.length < 0 || header.type == catalog_type) continue;
    const std::size_t size = magnitude(header.length);
    if (size < part_header_size || offset + size > used_end) break;
    if (may_be_name(page.bytes.subspan(offset, size).subspan(part_header_size), query.name)) break;
  }
  return slot;
}

// Byte by byte, since a record may have thousands of entries: an entry is in use when its code,
// or a catalog entry's partner, is not 0. The free entries are all looked at, which costs a part
// of hundreds of entries a few dozen nanoseconds.
std::optional<std::size_t> used_links(const record_part& part, std::size_t known) {
  const std::size_t capacity = link_capacity(part);
  const std::uint8_t* const entries = part.links.data();
  std::size_t used = std::min(known, capacity);
  std::size_t after = 0;  // the first entry in use after the first free one, or the capacity
  if (part.header.type == catalog_type) {
    const auto is_used = [&](std::size_t index) {
      const std::uint8_t* entry = entries + index * catalog_entry_size;
      return (entry[0] | entry[1] | entry[2] | entry[3]) != 0;
    };
    while (used < capacity && is_used(used)) ++used;
    for (after = used + 1; after < capacity && !is_used(after);) ++after;
  } else {
    const auto is_used = [&](std::size_t index) {
      const std::uint8_t* entry = entries + index * link_entry_size;
      return (entry[0] | entry[1]) != 0;
    };
    while (used < capacity && is_used(used)) ++used;
    for (after = used + 1; after < capacity && !is_used(after);) ++after;
  }
  if (after < capacity) return damaged(std::nullopt);
  return used;
}

void store_link(byte_span entry, cs_link link) {
  store_le<dbkey>(entry, entry.size() - sizeof(dbkey), link.partner);
  if (entry.size() == catalog_entry_size) return;
  store_le<std::int16_t>(entry, 0, static_cast<std::int16_t>(link.code));
  store_le<std::int16_t>(entry, 2, 0);
}

// The entries that the search passes are in use, and need not be counted again.
std::optional<link_search> find_link(const record_part& part, cs_link link) {
  const std::size_t capacity = link_capacity(part);
  std::size_t index = 0;
  for (; index < capacity; ++index) {
    const cs_link entry = load_link(part, index);
    if (entry.code == 0) break;
    if (entry == link) {
      const std::optional<std::size_t> used = used_links(part, index + 1);
      if (!used) return std::nullopt;
      return link_search{index, *used};
    }
  }
  const std::optional<std::size_t> used = used_links(part, index);
  if (!used) return std::nullopt;
  return link_search{std::nullopt, *used};
}

}  // namespace qrx
