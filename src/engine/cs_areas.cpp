/*
 * Turns dbkeys into places in the area files, and moves headers, words and pages between those
 * files and memory. The areas of a handle form a chain with rising dbkeys, and `cs_areaof`
 * searches it before a page is read or written. A key past the known end makes it refresh the
 * chain, because other programs may have added pages or areas. Page counts come from file lengths,
 * so an area's header must be read before the area is measured.
 */
#include "engine/cs_areas.h"

#include <array>
#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include "engine/cs_trace.h"
#include "engine/cs_writers.h"
#include "platform/task/yield.h"

namespace qrx {
namespace {

constexpr std::uint64_t dbkey_limit = std::numeric_limits<dbkey>::max();
constexpr std::chrono::seconds longest_wait{10};
constexpr std::chrono::milliseconds pause_between_tries{1};

// The engine's locks are held for microseconds, or let go only that long between two files of a
// load. The waiting mode of `kr_lock`, which looks once a second, would stall on the former and
// miss the latter.
bool wait_for_lock(dos::file& file, std::int64_t length) {
  // The steady clock keeps the limit at ten seconds even if the system time is changed. The lock
  // is tried once before the deadline is looked at.
  const auto deadline = std::chrono::steady_clock::now() + longest_wait;
  while (!kr_lock(file, lock_mode::no_wait, length)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    task::sleep_for(pause_between_tries);
  }
  return true;
}

bool read_header(cs_area& area) {
  std::array<std::uint8_t, area_header_size> bytes{};
  if (!read_area(area, 0, bytes)) return false;
  auto header = load_area_header(bytes);
  if (header) area.header = std::move(*header);
  return header.has_value();
}

// The dbkeys rise along the chain, so it cannot lead back to an earlier area.
bool follows(const cs_areahdr& header, const cs_area& previous) {
  // `previous` must have been measured, as its end depends on its pages: with first 1000, 3 pages
  // and 50 slots each, the next area has to start at 1150.
  return header.first == end_of(previous) && header.page_size == previous.header.page_size &&
         header.slots_per_page == previous.header.slots_per_page;
}

cs_area* known_area_of(cs_handle* db, dbkey key) {
  // The first area that ends after the key is the right one only because the chain is in dbkey
  // order.
  for (cs_area& area : db->areas) {
    if (key < end_of(area)) return &area;
  }
  return nullptr;
}

byte_span piece_of(const cs_page& page, byte_range range) {
  return page.bytes.subspan(range.begin, range.end - range.begin);
}

std::int64_t piece_offset(const cs_area& area, const cs_page& page, byte_range range) {
  return page_offset(area, page.base) + static_cast<std::int64_t>(range.begin);
}

}  // namespace

bool read_area(cs_area& area, std::int64_t offset, byte_span bytes) {
  return dos::read_at(*area.file, offset, bytes) || fault(cs_code::read_failed);
}

bool write_area(cs_area& area, std::int64_t offset, byte_view bytes) {
  return dos::write_at(*area.file, offset, bytes) || fault(cs_code::write_failed);
}

bool write_area(cs_handle* db, cs_area& area, std::int64_t offset, byte_view bytes) {
  return dos::write_at(*area.file, offset, bytes) || write_failure(db);
}

std::optional<std::uint32_t> read_word(cs_handle* db, std::int64_t offset) {
  std::array<std::uint8_t, sizeof(std::uint32_t)> bytes{};
  if (!read_area(db->areas.front(), offset, bytes)) return std::nullopt;
  return load_le<std::uint32_t>(bytes, 0);
}

bool write_word(cs_handle* db, std::int64_t offset, std::uint32_t word) {
  std::array<std::uint8_t, sizeof(std::uint32_t)> bytes{};
  store_le<std::uint32_t>(bytes, 0, word);
  return write_area(db, db->areas.front(), offset, bytes);
}

bool cs_lockrange(cs_area& area, std::int64_t offset, std::int64_t length, lock_mode mode) {
  // `kr_lock` takes a length but no offset, so the file position chooses where the range starts,
  // for unlocking too.
  dos::seek(*area.file, offset);
  const bool done = mode == lock_mode::wait ? wait_for_lock(*area.file, length)
                                            : kr_lock(*area.file, mode, length);
  return done || fail(cs_code::locked);
}

bool lock_header(cs_area& area) { return cs_lockrange(area, 0, 1, lock_mode::wait); }
bool unlock_header(cs_area& area) { return cs_lockrange(area, 0, 1, lock_mode::unlock); }

dos::owned_file cs_openfile(std::string_view file) { return dos::open_file(file); }

std::optional<cs_area> cs_openarea(std::string_view file) {
  cs_area area{.file_name = std::string(file), .file = cs_openfile(file)};
  if (!area.file) return fail(cs_code::cannot_open, std::nullopt);
  if (!reread_area(area)) return std::nullopt;
  return area;
}

std::optional<cs_area> cs_mkfile(std::string_view file, const cs_areahdr& header,
                                 dos::file_access access) {
  cs_area area{
      .file_name = std::string(file), .file = dos::create_file(file, access), .header = header};
  if (!area.file) return fail(cs_code::cannot_create, std::nullopt);
  std::vector<std::uint8_t> page(header.page_size);
  store_area_header(page, header);
  if (!write_area(area, 0, page)) return std::nullopt;
  return area;
}

// The header comes first: once it names a next area, the length is final.
bool reread_area(cs_area& area) {
  return with_header_locked(area, [&] { return read_header(area); }) && measure_area(area);
}

bool measure_area(cs_area& area) {
  const auto length = dos::file_length(*area.file);
  if (!length) return fault(cs_code::seek_failed);
  const cs_areahdr& header = area.header;
  // The header page and the hash bytes are not counted. With pages of 4096, 8192 hash bytes and a
  // length of 28672, this gives 20480 / 4096 - 1 = 4. The division drops a page that is only
  // partly in the file.
  const std::int64_t pages = (*length - header.hash_bytes) / header.page_size - 1;
  // The upper bound keeps `end_of` within the dbkey range. `std::cmp_greater` compares the signed
  // count with the unsigned limit by value.
  if (pages < 1 || std::cmp_greater(pages, (dbkey_limit - header.first) / header.slots_per_page)) {
    return damaged();
  }
  area.pages = static_cast<std::uint32_t>(pages);
  return true;
}

bool open_areas_after(const cs_area& last, std::uint32_t place, zone_vector<cs_area>& areas) {
  // `last` may be an element of `areas`, as it is in `refresh_areas`, and appending can move it.
  // So after the first round only `previous` is used, which is set to the newest element each
  // time.
  for (const cs_area* previous = &last; !previous->header.next_file.empty();) {
    auto next = cs_openarea(previous->header.next_file);
    if (!next) return false;
    if (dos::journal* log = dos::journal_of(*previous->file)) {
      dos::attach_journal(*log, *next->file, ++place);
    }
    if (!follows(next->header, *previous)) return damaged();
    previous = &areas.emplace_back(std::move(*next));
  }
  return true;
}

bool refresh_areas(cs_handle* db) {
  cs_area& last = db->areas.back();
  std::array<std::uint8_t, 1> next_file_start{};
  // One byte tells whether the last area now names a next one, which saves locking and rereading
  // the header when it does not. If it does, the last area is measured again before the new ones
  // are opened, since `follows` compares against its end.
  if (!read_area(last, next_file_offset, next_file_start)) return false;
  if (next_file_start[0] != 0) {
    const auto place = static_cast<std::uint32_t>(db->areas.size() - 1);
    return reread_area(last) && open_areas_after(last, place, db->areas);
  }
  // An area without pages has just its header page, which `measure_area` would report as damaged.
  const bool is_being_created = last.pages == 0;
  return is_being_created || measure_area(last);
}

bool has_dbkeys_left(const cs_area& area) {
  // The sum is made in 64 bits, so it cannot wrap. This is the bound that `measure_area` puts on a
  // following area of one page.
  return end_of(area) + area.header.slots_per_page <= dbkey_limit;
}

cs_area* cs_areaof(cs_handle* db, dbkey key) {
  if (cs_area* area = known_area_of(db, key)) return area;
  return refresh_areas(db) ? known_area_of(db, key) : nullptr;
}

std::int64_t page_offset(const cs_area& area, dbkey base) {
  const cs_areahdr& header = area.header;
  // With first 1000, 50 slots, pages of 4096 and 8192 hash bytes, base 1100 is page 3 and lies at
  // 3 * 4096 + 8192 = 20480.
  const std::int64_t page_number = (base - header.first) / header.slots_per_page + 1;
  return page_number * header.page_size + header.hash_bytes;
}

bool cs_readpage(cs_handle* db, cs_page& page) {
  if (!read_page_bytes(db, page, {0, page.bytes.size()})) return false;
  ++cs_io.pages_read;
  store_field(page.bytes, cs_pagehdr::base, page.base);
  return check_frame(page, db->slots_per_page);
}

const cs_page* cs_viewpage(cs_handle* db, cs_page& room, cs_page& view) {
  cs_area* area = cs_areaof(db, room.base);
  if (area == nullptr) return damaged(nullptr);
  const auto bytes = dos::view_at(*area->file, page_offset(*area, room.base), room.bytes);
  if (!bytes) return fault(cs_code::read_failed, nullptr);
  ++cs_io.pages_read;
  // `view_at` may have read into `room` instead of giving the file's own bytes; the address tells
  // which.
  const bool in_place = bytes->data() != room.bytes.data();
  // The page is handed out as const, so nothing changes the file through it.
  view = {room.base, {const_cast<std::uint8_t*>(bytes->data()), bytes->size()}};
  if (in_place && !is_unused(view)) {
    return check_used_frame(view, db->slots_per_page) ? &view : nullptr;
  }
  // An unused page has to be changed into an empty one, and doing so in place would change the
  // file. A caller must use the returned pointer, which may be `room` or `view`.
  if (in_place) copy_into(room.bytes, *bytes);
  store_field(room.bytes, cs_pagehdr::base, room.base);
  return check_frame(room, db->slots_per_page) ? &room : nullptr;
}

bool read_page_bytes(cs_handle* db, cs_page& page, byte_range range) {
  cs_area* area = cs_areaof(db, page.base);
  if (area == nullptr) return damaged();
  return read_area(*area, piece_offset(*area, page, range), piece_of(page, range));
}

bool cs_writepage(cs_handle* db, const cs_page& page, byte_range range) {
  cs_area* area = cs_areaof(db, page.base);
  if (area == nullptr) return damaged();
  ++cs_io.pages_written;
  return write_area(db, *area, piece_offset(*area, page, range), piece_of(page, range));
}

bool append_page(cs_handle* db, cs_area& area, const cs_page& page) {
  // The area is passed in because `cs_areaof` finds none for a base that is still past the end.
  // `pages` grows only after the write succeeds, so a failed append leaves the known end where it
  // was.
  if (!write_area(db, area, page_offset(area, page.base), page.bytes)) return false;
  ++cs_io.pages_written;
  ++area.pages;
  return true;
}

}  // namespace qrx
