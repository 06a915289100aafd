// The operations of cs_database.h that list and change the chain of areas.
#include <algorithm>
#include <array>
#include <vector>

#include "engine/cs_areas.h"
#include "engine/cs_database.h"
#include "engine/cs_journal.h"
#include "engine/cs_page.h"
#include "engine/cs_pending.h"
#include "engine/cs_trace.h"
#include "engine/cs_writers.h"
#include "platform/dos/directory.h"
#include "platform/dos/journal.h"

namespace qrx {
namespace {

// Only this field is written, so the ring anchor and the in-use mark keep their values.
bool set_next_file(cs_handle* db, cs_area& area, std::string_view file) {
  std::array<std::uint8_t, next_file_size> field{};
  store_text(field, file);
  return with_header_locked(area, [&] {
    if (!write_area(db, area, next_file_offset, field)) return false;
    area.header.next_file = file;
    return true;
  });
}

// The old file is about to be deleted, so the new name must outlast a power cut.
bool rename_next_file(cs_handle* db, cs_area& area, std::string_view file) {
  const std::string before = area.header.next_file;
  if (!set_next_file(db, area, file)) return false;
  if (dos::commit_file(*area.file)) return true;
  set_next_file(db, area, before);
  return fail(cs_code::write_failed);
}

bool is_area_file(const cs_handle* db, std::string_view file) {
  return std::ranges::any_of(db->areas, [&](const cs_area& area) {
    return dos::is_same_file(area.file_name, file) ||
           dos::is_same_file(area.header.next_file, file);
  });
}

// An area with one empty page, to follow `last`. It is on the disk before the chain names it, since
// a database with a missing area does not open, and it has its name only once it is whole, so that
// a program that dies before the chain names it leaves a new area that a recovery knows for one,
// or nothing.
std::optional<cs_area> make_area_after(const cs_area& last, std::string_view file,
                                       std::int32_t planned_records) {
  cs_area area{
      .file_name = std::string(file),
      .header = {.first = static_cast<dbkey>(end_of(last)),
                 .planned_pages = planned_pages_for(planned_records, last.header.slots_per_page),
                 .page_size = last.header.page_size,
                 .slots_per_page = last.header.slots_per_page}};
  const std::size_t page_size = area.header.page_size;
  page_buffer empty = make_page_buffer(page_size);
  empty.page.base = area.header.first;
  format_page(empty.page);
  std::vector<std::uint8_t> bytes(2 * page_size);
  store_area_header(std::span(bytes).first(page_size), area.header);
  std::ranges::copy(empty.page.bytes, bytes.begin() + static_cast<std::ptrdiff_t>(page_size));
  area.file = dos::create_unnamed_file(file);
  if (!area.file) return fail(cs_code::cannot_create, std::nullopt);
  if (!write_area(area, 0, bytes)) return std::nullopt;
  ++cs_io.pages_written;
  area.pages = 1;
  if (!dos::commit_file(*area.file)) return fail(cs_code::write_failed, std::nullopt);
  if (!dos::name_new_file(*area.file)) return fail(cs_code::cannot_create, std::nullopt);
  if (!dos::commit_name(file)) return fail(cs_code::write_failed, std::nullopt);
  return area;
}

}  // namespace

std::vector<std::string> cs_areafiles(const cs_handle* db) {
  if (db == nullptr) return {};
  std::vector<std::string> files{db->areas.front().file_name};
  for (const cs_area& area : db->areas) {
    if (!area.header.next_file.empty()) files.push_back(area.header.next_file);
  }
  return files;
}

bool cs_addarea(cs_handle* db, std::string_view file, std::int32_t planned_records) {
  if (!cs_enter(db, is_valid_name(file))) return false;
  if (file.size() >= next_file_size) return fail(cs_code::area_name_too_long);
  if (!may_change(db) || !refresh_areas(db)) return false;
  cs_area& last = db->areas.back();
  if (is_area_file(db, file) || dos::is_journal_name(file) || !has_dbkeys_left(last)) {
    return fail(cs_code::cannot_create);
  }
  note_unit_start(db);
  // Taking the unit back removes the file, wherever it is cut short.
  const auto place = static_cast<std::uint32_t>(db->areas.size());
  const bool noted =
      db->journal == nullptr || dos::note_new_area(*db->journal, file, place) || write_failure(db);
  auto area = noted ? make_area_after(last, file, planned_records) : std::nullopt;
  if (area && set_next_file(db, last, file)) {
    if (db->journal != nullptr) dos::attach_journal(*db->journal, *area->file, place);
    db->areas.push_back(std::move(*area));
    db->fill_page = last_page(db);
    if (cs_endunit(db)) return true;
  }
  if (db->journal != nullptr) {
    take_back_failed_change(db);
  } else if (cs_status == cs_code::write_failed) {
    dos::remove_file(file);
  }
  return false;
}

bool cs_changearea(cs_handle* db, std::string_view old_file, std::string_view new_file) {
  if (!cs_enter(db, is_valid_name(old_file) && is_valid_name(new_file))) return false;
  if (new_file.size() >= next_file_size) return fail(cs_code::area_name_too_long);
  if (dos::is_journal_name(new_file)) return fail(cs_code::bad_argument);
  if (!may_change(db)) return false;
  for (std::size_t next = 1; next < db->areas.size(); ++next) {
    if (db->areas[next].file_name == old_file) {
      note_unit_start(db);
      if (rename_next_file(db, db->areas[next - 1], new_file) && cs_endunit(db)) return true;
      take_back_failed_change(db);
      return false;
    }
  }
  return fail(cs_code::no_such_area);
}

}  // namespace qrx
