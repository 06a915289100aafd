/*
 * Makes, removes and lists links, each kept as two entries: the relation's id in `from` and its
 * negative in `to`. An update checks its arguments first and then handles both halves inside one
 * `run_update`. The listing calls go through `cs_getlinks`, which checks each link, while the
 * yes-or-no questions use `any_part` and stop at the first part that settles them.
 */
#include "engine/cs_links.h"

#include "engine/cs_dictionary.h"
#include "engine/cs_link_entries.h"
#include "engine/cs_trace.h"
#include "engine/cs_updates.h"
#include "platform/task/yield.h"

namespace qrx {
namespace {

bool enter_link_update(cs_handle* db, relation_type_handle relation, dbkey from, dbkey to) {
  if (!cs_enter_typed(db, relation, from != 0 && to != 0)) return false;
  return relation->kind == type_kind::relation || fail(cs_code::bad_argument);
}

// Whether one of the record's parts passes the test, which gives nothing when the part cannot be
// read. Nothing after a failure.
template <class Test>
std::optional<bool> any_part(cs_handle* db, dbkey record, Test test) {
  // The walk goes on only while the test says false. Both true and nothing end it, and `found`
  // keeps which of the two it was, so an early end is not taken for a failure of the walk itself.
  std::optional<bool> found = false;
  const auto until_found = [&](const record_part& part) {
    found = test(part);
    return found.has_value() && !*found;
  };
  const auto first = cs_getslot(db, record);
  if (!first || !visit_parts(db, *first, until_found)) return std::nullopt;
  return found;
}

std::optional<bool> cs_isrelpart(const record_part& part, cs_link link) {
  const std::optional<link_search> found = find_link(part, link);
  if (!found) return std::nullopt;
  return found->index.has_value();
}

// Lets `add` turn each of the record's links into elements of the list.
template <class List, class Add>
List list_all_links(cs_handle* db, dbkey record, Add add) {
  if (!cs_enter(db, record != 0)) return List::failure();
  List list;
  bool has_links = false;
  const bool read = cs_getlinks(db, record, [&](cs_link link) {
    has_links = true;
    add(list, link);
  });
  if (!read) return List::failure();
  // A record without links gives an empty list and is not counted here, whereas `cs_findrel`
  // counts an empty result too.
  if (has_links) cs_iocnt(traced::findall, {}, record);
  return list;
}

}  // namespace

bool cs_relate(cs_handle* db, relation_type_handle relation, dbkey from, dbkey to) {
  if (!enter_link_update(db, relation, from, to)) return false;
  // Both records are locked before either gets an entry. With relation id 7, relating 100 to 200
  // puts {7, 200} into record 100 and {-7, 100} into record 200.
  const bool related = run_update(db, [&] {
    return lock_user_record(db, from) && lock_user_record(db, to) &&
           cs_addlink(db, from, {relation->id, to}) && cs_addlink(db, to, {-relation->id, from});
  });
  if (related) cs_iocnt(traced::relate, {}, from);
  return related;
}

bool cs_unrel(cs_handle* db, relation_type_handle relation, dbkey from, dbkey to) {
  Yield();
  if (!enter_link_update(db, relation, from, to)) return false;
  return run_update(db, [&] {
    // One list gathers the thinned pages of both removals, and they are freed only after both have
    // succeeded. Each removal takes a single entry, so a pair that was related twice stays related
    // once.
    thinned_pages thinned;
    return cs_unlink(db, from, {relation->id, to}, thinned) &&
           cs_unlink(db, to, {-relation->id, from}, thinned) && free_emptied_pages(db, thinned);
  });
}

link_test cs_isrel(cs_handle* db, relation_type_handle relation, dbkey from, dbkey to) {
  if (!cs_enter_typed(db, relation, from != 0 && to != 0)) return link_test::failed;
  // Only the entries of `from` are searched, and only for the positive id. After relating 100 to
  // 200, asking about 200 and 100 gives `absent`, since record 200 holds the negative id.
  const auto present = any_part(db, from, [&](const record_part& part) {
    return cs_isrelpart(part, {relation->id, to});
  });
  if (!present) return link_test::failed;
  return *present ? link_test::present : link_test::absent;
}

dbkey_list cs_findrel(cs_handle* db, relation_type_handle relation, dbkey record) {
  if (!cs_enter_typed(db, relation, record != 0)) return dbkey_list::failure();
  dbkey_list partners;
  const bool read = cs_getlinks(db, record, [&](cs_link link) {
    if (link.code == relation->id) partners.push_back(link.partner);
  });
  if (!read) return dbkey_list::failure();
  cs_iocnt(traced::findrel, {}, record);
  return partners;
}

dbkey_list cs_findall(cs_handle* db, dbkey record) {
  return list_all_links<dbkey_list>(
      db, record, [](dbkey_list& partners, cs_link link) { partners.push_back(link.partner); });
}

link_list cs_findall(cs_handle* db, dbkey record, with_relations_t /*form*/) {
  return list_all_links<link_list>(db, record, [&](link_list& links, cs_link link) {
    const cs_typedesc* relation = cs_typeof(db, link.code);
    // A link left out here still sets `has_links`, so the call can be counted although its list is
    // empty.
    if (relation != nullptr && relation->kind == type_kind::relation) {
      links.push_back({relation, link.partner});
    }
  });
}

bool cs_hasmanyrels(cs_handle* db, dbkey record) {
  if (!cs_enter(db, record != 0)) return false;
  const auto has_many = [](const record_part& part) -> std::optional<bool> {
    const std::optional<std::size_t> used = used_links(part);
    if (!used) return std::nullopt;
    // The limit holds for each part by itself and not for their sum: two parts with two links each
    // give false, one part with three gives true. A failed read gives false as well.
    return *used > 2;
  };
  return any_part(db, record, has_many).value_or(false);
}

}  // namespace qrx
