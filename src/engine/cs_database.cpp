/*
 * Creates, opens and closes a database, with `cs_handle` carrying the state from step to step.
 * Creating and opening both fill a handle that a `zone_ptr` owns, so a failing step just returns
 * and the handle goes with it. Only `hand_out` makes it a live database: it enters the list of
 * open handles, freezes the parameters and passes ownership to `cs_database`, whose deleter is
 * `cs_close`. Closing undoes these in turn and frees the handle even when writing fails.
 */
#include "engine/cs_database.h"

#include <algorithm>
#include <array>
#include <limits>

#include "engine/cs_area_rules.h"
#include "engine/cs_areas.h"
#include "engine/cs_buckets.h"
#include "engine/cs_cache.h"
#include "engine/cs_dictionary.h"
#include "engine/cs_journal.h"
#include "engine/cs_parameters.h"
#include "engine/cs_pending.h"
#include "engine/cs_placement.h"
#include "engine/cs_updates.h"
#include "platform/dos/paths.h"
#include "platform/task/yield.h"

namespace qrx {
namespace {

constexpr std::size_t initial_catalog_entries = 100;
// Keeps the table's size in bytes within a signed 32-bit number, so `buckets * hash_entry_size`
// cannot wrap in `cs_createarea`.
constexpr std::uint32_t max_bucket_count =
    std::numeric_limits<std::int32_t>::max() / hash_entry_size;

// Looks at the last path component alone: `C:\data.old\parts` passes as a name without extension,
// `parts.mdb` does not.
bool cs_hasext(std::string_view name) {
  return dos::base_name(name).find('.') != std::string_view::npos;
}

// A path that ends in a separator, or a drive alone, names no database. A name that is only an
// extension is not empty: it holds a '.'.
bool has_empty_name(std::string_view name) { return dos::base_name(name).empty(); }

// The sizes come from the area's header, not from the parameters, so a database that is opened
// keeps those it was created with. The area is moved into the list last, after its header has been
// read.
void take_first_area(cs_handle* db, cs_area area) {
  db->page_size = area.header.page_size;
  db->slots_per_page = area.header.slots_per_page;
  db->bucket_count = area.header.hash_bytes / hash_entry_size;
  db->read_buffer = make_page_buffer(db->page_size);
  db->areas.push_back(std::move(area));
}

// The table starts one page into the file. It is cleared in pieces of at most 4096 bytes: 10000
// bytes take writes of 4096, 4096 and 1808.
bool write_empty_hash_table(cs_area& area) {
  static constexpr std::array<std::uint8_t, 4096> zeros{};
  const cs_areahdr& header = area.header;
  for (std::uint32_t done = 0; done < header.hash_bytes; done += zeros.size()) {
    const std::size_t size = std::min<std::size_t>(zeros.size(), header.hash_bytes - done);
    if (!write_area(area, header.page_size + done, byte_view(zeros).first(size))) return false;
  }
  return true;
}

bool cs_createarea(cs_handle* db, std::string_view file, std::int32_t planned_records,
                   dos::file_access access) {
  // The cast needs a count that is not negative; `cs_create` has refused anything below 1.
  const std::uint32_t buckets = bucket_count_for(static_cast<std::uint32_t>(planned_records));
  if (buckets > max_bucket_count) return fail(cs_code::bad_argument);
  const auto slots = static_cast<std::uint32_t>(cs_parameters.slots_per_page);
  const cs_areahdr header{.planned_pages = planned_pages_for(planned_records, slots),
                          .hash_bytes = buckets * hash_entry_size,
                          .page_size = static_cast<std::uint32_t>(cs_parameters.page_size),
                          .slots_per_page = slots};
  auto area = cs_mkfile(file, header, access);
  if (!area || !write_empty_hash_table(*area)) return false;
  take_first_area(db, std::move(*area));
  return true;
}

// Where a build may veto a creation once the file is made, before it gets its first page. This one
// lets every creation go on.
bool cs_nop() { return true; }

// Makes page 1, and stores the catalog as its first record.
bool cs_initdb(cs_handle* db) {
  if (!cs_nop()) return fail(cs_code::cannot_create);
  new_record catalog{.body =
                         std::vector<std::uint8_t>(initial_catalog_entries * catalog_entry_size)};
  // The size in the header counts the header itself as well as the body, which is zeroed room for
  // the initial entries.
  catalog.header = {static_cast<int>(part_header_size + catalog.body.size()), catalog_type};
  return run_update(db, [&] {
    // The order matters: the fill page must exist before bucket 0 can start at it and the catalog
    // can be put there.
    if (!renew_fill_page(db)) return false;
    start_bucket_at_fill_page(db, 0);
    return cs_putrec(db, db->fill_page, catalog).has_value();
  });
}

cs_database hand_out(zone_ptr<cs_handle> db) {
  db->validity = validity_byte;
  db->next_open = std::exchange(open_databases, db.get());
  cs_parameters.frozen = true;
  return cs_database(db.release());
}

// Walks the links rather than the handles, so the head of the list needs no case of its own. The
// handle must be in the list, because the loop has no other end.
void remove_from_open_databases(const cs_handle* db) {
  cs_handle** link = &open_databases;
  while (*link != db) link = &(*link)->next_open;
  *link = db->next_open;
}

// A reader reads no torn state: what a writer that is gone left half done is taken back first.
bool recover_left_unit(std::string_view first_area) {
  // A writer that is still alive does not keep the database from being opened. Only a recovery
  // that failed or could not be opened does, and the caller then sees `locked`.
  switch (dos::recover_journal(first_area, area_chain_rules()).outcome) {
    case dos::recovery::clean:
    case dos::recovery::taken_back:
    case dos::recovery::writer_alive:
      return true;
    case dos::recovery::failed:
    case dos::recovery::unopened:
      break;
  }
  return fail(cs_code::locked);
}

bool cs_closeareas(cs_handle* db) {
  bool all_closed = true;
  // The close stands before `&&`, so one failure does not leave the later files open. `release`
  // empties the owner first, so the handle's destruction does not close the file again.
  for (cs_area& area : db->areas) all_closed = dos::close_file(area.file.release()) && all_closed;
  return all_closed || fault(cs_code::write_failed);
}

}  // namespace

std::string cs_filename(std::string_view name) { return std::string(name) + ".mdb"; }

cs_database cs_create(std::string_view name, std::int32_t planned_records,
                      dos::file_access access) {
  if (has_empty_name(name) || planned_records < 1) return fail(cs_code::bad_argument, nullptr);
  cs_status = cs_code::ok;
  auto db = make_zone<cs_handle>();
  if (!apply_page_size_variable() || !apply_handle_settings(db.get())) return nullptr;
  if (cs_hasext(name)) return fail(cs_code::dot_in_name, nullptr);
  // A journal left beside the file that is replaced belongs to the database that goes.
  dos::remove_journal(cs_filename(name));
  // Each step needs the one before: the catalog goes into the area just made. The journal is
  // opened last, after the first page and the catalog have been stored.
  if (!cs_createarea(db.get(), cs_filename(name), planned_records, access) ||
      !cs_initdb(db.get()) || !cs_openjournal(db.get())) {
    return nullptr;
  }
  return hand_out(std::move(db));
}

cs_database cs_open(std::string_view name) {
  if (has_empty_name(name)) return fail(cs_code::bad_argument, nullptr);
  cs_status = cs_code::ok;
  if (cs_hasext(name)) return fail(cs_code::dot_in_name, nullptr);
  // Must come before the area is opened, or the header could be read while it still holds half of
  // a unit that is about to be taken back.
  if (!recover_left_unit(cs_filename(name))) return nullptr;
  auto first = cs_openarea(cs_filename(name));
  if (!first) return nullptr;
  if (first->header.first != 0) return damaged(nullptr);
  auto db = make_zone<cs_handle>();
  take_first_area(db.get(), std::move(*first));
  if (!cs_openjournal(db.get()) || !open_areas_after(db->areas.front(), 0, db->areas) ||
      !apply_handle_settings(db.get()) || !apply_cache_setting(db.get())) {
    return nullptr;
  }
  // The last page depends on the whole chain, so the later areas must be open by now. The same
  // holds for `check_definitions`, since a definition may lie in any area.
  db->fill_page = last_page(db.get());
  note_unit_boundary(db.get());
  if (!check_definitions(db.get())) return nullptr;
  return hand_out(std::move(db));
}

bool cs_close(cs_handle* db) {
  if (!cs_enter(db)) return false;
  // Outside direct mode, changes still pending are dropped, and this comes before the cache is
  // flushed. The results of the flush and of closing the files are not tested here, so that the
  // handle is freed in any case; the return value is taken from `cs_status` at the end.
  if (!db->direct) drop_pending_changes(db);
  cs_flushcache(db);
  cs_closeareas(db);
  cs_parameters.frozen = false;
  remove_from_open_databases(db);
  // Read now because the handle is gone by the time interrupts are released.
  const bool was_writer = db->has_writer_lock;
  zone_delete(db);
  if (was_writer) task::release_interrupts();
  return cs_status == cs_code::ok;
}

}  // namespace qrx
