/*
 * Stores, finds, changes and deletes the records of entity types. Each public call checks its
 * arguments on entry, and those that change something do their work inside `run_update`. A named
 * record goes into the chain that the hash of its name selects and then, if its type is indexed,
 * into the index; an unnamed one goes into the chain at the fill page. Deleting runs the other
 * way: links, index entry, record, and last the emptied pages.
 */
#include "engine/cs_records.h"

#include <algorithm>

#include "engine/cs_buckets.h"
#include "engine/cs_dictionary.h"
#include "engine/cs_held_pages.h"
#include "engine/cs_index.h"
#include "engine/cs_link_entries.h"
#include "engine/cs_lookup.h"
#include "engine/cs_pages.h"
#include "engine/cs_placement.h"
#include "engine/cs_trace.h"
#include "engine/cs_updates.h"
#include "platform/task/yield.h"

namespace qrx {
namespace {

// Null both for a type that is not loaded and for one that is no entity type, so callers cannot
// tell these apart.
const cs_typedesc* loaded_entity_type(const cs_handle* db, const record_part& part) {
  const cs_typedesc* type = cs_typeof(db, std::abs(part.header.type));
  return type != nullptr && type->kind == type_kind::entity ? type : nullptr;
}

std::optional<new_record> user_record(const cs_handle* db, entity_type_handle type,
                                      std::string_view name, byte_view data) {
  const std::size_t link_slots = magnitude(type->link_slots);
  // The size is checked before the record is built, which keeps its length within the limit before
  // it goes into the header's int fields.
  if (type->kind != type_kind::entity ||
      record_size(name, data.size(), link_slots) > max_record_size) {
    return fail(cs_code::bad_argument, std::nullopt);
  }
  new_record record = make_record(type->id, name, data, link_slots);
  if (!can_be_placed(db, record)) return fail(cs_code::bad_argument, std::nullopt);
  return record;
}

dbkey store_named(cs_handle* db, entity_type_handle type, std::string_view name, byte_view data) {
  const auto record = user_record(db, type, name, data);
  if (!record) return 0;
  // The same id twice limits the search to this one type, so a record of another type may have the
  // same name.
  const name_query rival{name, type->id, type->id};
  const std::optional<dbkey> start = cs_bucket(db, cs_hash(db, name));
  const dbkey stored = start ? cs_putrec(db, *start, *record, &rival).value_or(0) : 0;
  // The index entry needs the dbkey, so it can only follow the placing.
  if (stored == 0 || (type->indexed && !cs_btinsert(db, type, stored, name))) {
    return fail<dbkey>(cs_code::store_failed);
  }
  return stored;
}

dbkey store_unnamed(cs_handle* db, entity_type_handle type, byte_view data) {
  const auto record = user_record(db, type, {}, data);
  const cs_page* page = record ? cs_lockpage(db, db->fill_page) : nullptr;
  // `renew_fill_page` may change `db->fill_page`, so the field is read again below instead of
  // using the base of `page`.
  if (page == nullptr || (!is_record_page(*page) && !renew_fill_page(db))) return 0;
  return cs_putrec(db, db->fill_page, *record).value_or(0);
}

// Fills `out` from the record's header on, or from after its name.
bool copy_out(cs_handle* db, const record_part& first, bool with_header, byte_span out) {
  if (with_header) out = copy_into(out, first.bytes.first(part_header_size));
  const bool read = visit_contents(db, first, [&](const record_part& part) {
    // The header of each later part is skipped, so the output runs on without gaps. The span
    // reaches to the end of the part and takes in link entries behind the data.
    out =
        copy_into(out, part.bytes.subspan(part_header_size + (with_header ? 0 : part.name.size())));
  });
  std::ranges::fill(out, std::uint8_t{0});
  return read;
}

// `failed` comes first and so is the zero value, like the 0 and false that the other updates give
// on failure.
enum class deletion { failed, done, done_but_was_not_indexed };

// The record goes last. A delete that was written in steps and failed is taken back with its unit,
// since a partner that has lost its entry for the way back stops a delete as damage. A record that
// its index does not know must still be deletable. The index of a type that is not
// loaded is left alone.
deletion delete_record(cs_handle* db, dbkey record) {
  const auto first = lock_user_record(db, record);
  if (!first) return deletion::failed;
  const cs_typedesc* type = loaded_entity_type(db, first->part);
  // The name is read while the record is still whole, because the index entry is looked up by it
  // further down.
  const auto contents = cs_getrec(db, first->part);
  thinned_pages thinned;
  if (!contents || !unlink_partners(db, record, thinned)) return deletion::failed;
  deletion result = deletion::done;
  if (type != nullptr && type->indexed && !contents->name.empty() &&
      !cs_btdelete(db, type, record, contents->name)) {
    // A missing index entry is tolerated, and the status is cleared so that the steps after it do
    // not start with an old error. Any other status ends the delete.
    if (cs_status != cs_code::not_found) return deletion::failed;
    cs_status = cs_code::ok;
    result = deletion::done_but_was_not_indexed;
  }
  // The pages are freed only after the record's own parts are gone, since one of them may have
  // held the last part on a thinned page.
  return cs_deleterec(db, record) && free_emptied_pages(db, thinned) ? result : deletion::failed;
}

}  // namespace

dbkey cs_store(cs_handle* db, entity_type_handle type, std::string_view name, byte_view data) {
  if (!cs_enter_typed(db, type, is_valid_name(name))) return 0;
  Yield();
  const dbkey stored = run_update(db, [&] { return store_named(db, type, name, data); });
  cs_iocnt(traced::store, name, stored);
  return stored;
}

dbkey cs_storeunnamed(cs_handle* db, entity_type_handle type, byte_view data) {
  if (!cs_enter_typed(db, type)) return 0;
  return run_update(db, [&] { return store_unnamed(db, type, data); });
}

dbkey cs_storekeep(cs_handle* db, entity_type_handle type, std::string_view name, byte_view data) {
  if (!cs_enter_typed(db, type, is_valid_name(name))) return 0;
  // Set before the store, so that it already applies to the pages the store fetches, and only
  // after the check, so that a refused call does not change it.
  db->keep_mode = !db->direct;
  return cs_store(db, type, name, data);
}

dbkey cs_find(cs_handle* db, entity_type_handle type, std::string_view name, byte_span out) {
  const bool name_ok = is_valid_name(name);
  // Without a type there is nothing typed to enter, and the query then covers all types.
  if (type != nullptr ? !cs_enter_typed(db, type, name_ok) : !cs_enter(db, name_ok)) return 0;
  Yield();
  const auto first =
      cs_lookup(db, type != nullptr ? name_query{name, type->id, type->id} : name_query{name});
  if (!first) return fail<dbkey>(cs_code::not_found);
  if (!out.empty() && !copy_out(db, *first, type == nullptr, out)) return 0;
  cs_iocnt(traced::find, name, first->key);
  return first->key;
}

std::optional<cs_record> cs_findpos(cs_handle* db, dbkey record, byte_span data) {
  if (!cs_enter(db, record != 0)) return std::nullopt;
  const auto part = cs_getslot(db, record);
  const cs_typedesc* type = part ? loaded_entity_type(db, *part) : nullptr;
  if (type == nullptr) return fail(cs_code::not_found, std::nullopt);
  auto contents = cs_getrec(db, *part, data);
  if (!contents) return std::nullopt;
  // A record without data still leaves a zero in the first byte. Otherwise the bytes beyond the
  // data stay as the caller had them, unlike in `cs_find`, which clears them.
  if (contents->data_size == 0 && !data.empty()) data[0] = 0;
  return cs_record{type, std::move(contents->name), contents->data_size};
}

// In transaction mode the record is read again: it may have changed before the lock was granted.
dbkey cs_findupd(cs_handle* db, entity_type_handle type, std::string_view name, byte_span out) {
  const dbkey record = cs_find(db, type, name, out);
  if (record == 0 || db->direct) return record;
  if (cs_lockpage(db, record) == nullptr) return 0;
  // The slot is looked up afresh, so a record that vanished before the lock gives 0.
  const auto first = cs_getslot(db, record);
  return first && copy_out(db, *first, type == nullptr, out) ? record : 0;
}

std::optional<cs_record> cs_findposupd(cs_handle* db, dbkey record, byte_span data) {
  auto found = cs_findpos(db, record, data);
  if (!found || db->direct) return found;
  // The whole read is repeated under the lock, and its result replaces the first one.
  return cs_lockpage(db, record) != nullptr ? cs_findpos(db, record, data) : std::nullopt;
}

dbkey cs_modify(cs_handle* db, dbkey record, byte_view data) {
  if (!cs_enter(db, record != 0 && !data.empty())) return 0;
  const bool modified = run_update(db, [&] {
    // In transaction mode the caller must already hold the record's page, for instance through
    // `cs_findposupd`. Direct mode has no such condition.
    if (!db->direct && cs_findheld(db, page_base(db, record)) == nullptr) {
      return fail(cs_code::page_not_held);
    }
    const auto first = lock_user_record(db, record);
    return first && rewrite_data(db, *first, data);
  });
  return modified ? record : 0;
}

bool cs_deletepos(cs_handle* db, dbkey record) {
  Yield();
  if (!cs_enter(db, record != 0)) return false;
  // A record that its index did not know counts as deleted here.
  return run_update(db, [&] { return delete_record(db, record); }) != deletion::failed;
}

bool cs_delete(cs_handle* db, entity_type_handle type, std::string_view name) {
  if (!cs_enter_typed(db, type, is_valid_name(name))) return false;
  const dbkey record = cs_find(db, type, name);
  if (record == 0) return false;
  const deletion result = run_update(db, [&] { return delete_record(db, record); });
  // Here a record missing from its index gives false and `not_found`, although the record itself
  // has been removed.
  return result == deletion::done || fail(cs_code::not_found);
}

}  // namespace qrx
