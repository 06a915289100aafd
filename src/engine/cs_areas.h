// The area files: opening them, their bytes and locks, and which of them has a dbkey.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/cs_handle.h"
#include "support/kr_lock.h"

namespace qrx {

// Each fails with its own status, and counts a fault.
bool read_area(cs_area& area, std::int64_t offset, byte_span bytes);
bool write_area(cs_area& area, std::int64_t offset, byte_view bytes);

// The same for a write to an open database, which may fail with `locked` instead (`write_failure`).
bool write_area(cs_handle* db, cs_area& area, std::int64_t offset, byte_view bytes);

// The hash entries and the anchor of the free ring are words in the first area.
std::optional<std::uint32_t> read_word(cs_handle* db, std::int64_t offset);
bool write_word(cs_handle* db, std::int64_t offset, std::uint32_t word);

// Fails with `locked`; in the waiting mode after ten seconds.
bool cs_lockrange(cs_area& area, std::int64_t offset, std::int64_t length, lock_mode mode);

// Byte 0 of an area is locked for the moment in which its header is read or changed or, in
// transaction mode, its file grows.
bool lock_header(cs_area& area);
bool unlock_header(cs_area& area);

// Runs `work`, which tells whether it succeeded, with that lock.
template <class Work>
bool with_header_locked(cs_area& area, Work work) {
  if (!lock_header(area)) return false;
  const bool done = work();
  return unlock_header(area) && done;
}

// Opens an existing area file for reading and writing, shared with other programs; null when
// that fails.
dos::owned_file cs_openfile(std::string_view file);

// Opens one area file, and checks its header.
std::optional<cs_area> cs_openarea(std::string_view file);

// Makes an area file that has its header page and nothing else.
std::optional<cs_area> cs_mkfile(std::string_view file, const cs_areahdr& header,
                                 dos::file_access access);

// Reads the header and the length again.
bool reread_area(cs_area& area);

// Takes the number of pages from the file's length.
bool measure_area(cs_area& area);

// Opens the areas that follow `last`, whose place in the chain is `place` (0 for the first area),
// and appends them to `areas`. Their writes go through the journal of `last`, under their places.
bool open_areas_after(const cs_area& last, std::uint32_t place, zone_vector<cs_area>& areas);

// Takes in the pages and areas that other programs have added. Pointers to areas become invalid.
bool refresh_areas(cs_handle* db);

// The dbkey after the area's last.
inline std::uint64_t end_of(const cs_area& area) {
  return area.header.first + std::uint64_t{area.pages} * area.header.slots_per_page;
}

// The base of the database's last page.
inline dbkey last_page(const cs_handle* db) {
  return static_cast<dbkey>(end_of(db->areas.back())) - db->slots_per_page;
}

// Whether the dbkeys last for one more page after this area.
bool has_dbkeys_left(const cs_area& area);

// The area that has the dbkey; null, with no status of its own, when none has even after a refresh.
cs_area* cs_areaof(cs_handle* db, dbkey key);

// Where in the area's file the page of that base lies.
std::int64_t page_offset(const cs_area& area, dbkey base);

// Reads the page that `page.base` names, and checks its frame.
bool cs_readpage(cs_handle* db, cs_page& page);

// The same, but without a copy where the file lies in memory: then `view` is the page, the bytes of
// the file itself, and their first four are not the base. Else `room` is the page, read as by
// `cs_readpage`, and so is one that was never used, which has to be changed into an empty one. A
// view changes whenever the page is written, so only a program that no other can write under,
// one with the writer lock, may read that way.
const cs_page* cs_viewpage(cs_handle* db, cs_page& room, cs_page& view);

// Transfer some of the bytes of a page that exists.
bool read_page_bytes(cs_handle* db, cs_page& page, byte_range range);
bool cs_writepage(cs_handle* db, const cs_page& page, byte_range range);

// Writes a page, whose base is `end_of(area)`, at the end of the file.
bool append_page(cs_handle* db, cs_area& area, const cs_page& page);

}  // namespace qrx
