/*
 * Wraps the engine's lookups so that callers can follow records and relations and get null, 0 or
 * an empty result where there is nothing. Failures that point to a missing or unreadable record
 * also raise a counter shared by all databases. Key 0 means no record and is not counted, so the
 * result of one step can be passed to the next without a test. The counter is not reset here, so
 * judging one stretch of work takes a reading before and after it.
 */
#include "repository/navigation.h"

#include <cstdlib>
#include <utility>

#include "engine/cs_links.h"

namespace qrx {
namespace {

std::uint64_t lost_records = 0;

}  // namespace

std::uint64_t lost_record_count() { return lost_records; }

std::optional<cs_record> read_record(cs_handle* db, dbkey record, byte_span data) {
  std::optional<cs_record> found = cs_findpos(db, record, data);
  // A key other than 0 was taken from somewhere that vouches for the record, so failing to read it
  // is a loss.
  if (!found && record != 0) ++lost_records;
  return found;
}

std::optional<std::string> read_record_key(cs_handle* db, dbkey record) {
  std::optional<cs_record> found = read_record(db, record);
  if (!found) return std::nullopt;
  return std::move(found->name);
}

dbkey find_required_record(cs_handle* db, entity_type_handle type, std::string_view key) {
  const dbkey found = cs_find(db, type, key);
  // Unlike a plain `cs_find`, a key that nobody has counts as a loss here. Without a database
  // nothing was looked up, so nothing is counted.
  if (found == 0 && db != nullptr) ++lost_records;
  return found;
}

entity_type_handle type_of(cs_handle* db, dbkey record) {
  const std::optional<cs_record> found = read_record(db, record);
  return found ? found->type : nullptr;
}

bool is_of_type(cs_handle* db, dbkey record, entity_type_handle type) {
  // The null test is essential: an unreadable record also has a null type, and the two would
  // compare as equal.
  return type != nullptr && type_of(db, record) == type;
}

dbkey_list related(cs_handle* db, dbkey record, relation_type_handle relation) {
  dbkey_list partners = cs_findrel(db, relation, record);
  // Only a failed reading counts. A record that simply has no partners gives an empty list and
  // leaves the counter alone.
  if (partners.failed() && record != 0) ++lost_records;
  return partners;
}

dbkey_list related(cs_handle* db, dbkey record, relation_type_handle relation,
                   entity_type_handle type) {
  dbkey_list partners = related(db, record, relation);
  // Each partner is read to learn its type, so an unreadable one is dropped and counted. With a
  // null type all are dropped unread.
  partners.keep_if([&](dbkey partner) { return is_of_type(db, partner, type); });
  return partners;
}

dbkey first_related(cs_handle* db, dbkey record, relation_type_handle relation) {
  return related(db, record, relation).first();
}

dbkey first_related(cs_handle* db, dbkey record, relation_type_handle relation,
                    entity_type_handle type) {
  // Stops at the first match, so the partners behind it are not read and, unlike in the list form,
  // cannot add to the counter.
  for (const dbkey partner : related(db, record, relation)) {
    if (is_of_type(db, partner, type)) return partner;
  }
  return 0;
}

dbkey first_required_related(cs_handle* db, dbkey record, relation_type_handle relation) {
  const dbkey partner = first_related(db, record, relation);
  // Having no partner is itself a loss here, because the caller holds that the relation must lead
  // somewhere.
  if (partner == 0 && record != 0) ++lost_records;
  return partner;
}

void count_lost_record() { ++lost_records; }

bool has_related(cs_handle* db, dbkey record, relation_type_handle relation) {
  return !related(db, record, relation).empty();
}

bool is_linked(cs_handle* db, dbkey from, relation_type_handle relation, dbkey to) {
  // A test that could not be decided gives false, just as an absent link does.
  return cs_isrel(db, relation, from, to) == link_test::present;
}

bool is_same_relation(relation_type_handle a, relation_type_handle b) {
  // The two directions of one relation have ids that differ only in sign, so 7 and -7 match.
  // Neither handle may be null.
  return std::abs(a->id) == std::abs(b->id);
}

relate_result relate_once(cs_handle* db, relation_type_handle relation, dbkey from, dbkey to) {
  const link_test link = cs_isrel(db, relation, from, to);
  if (link == link_test::present) return relate_result::already_related;
  // Links only when the test clearly says absent. An undecided test is a failure, so that a link
  // which may already exist is not made a second time.
  return link == link_test::absent && cs_relate(db, relation, from, to) ? relate_result::related
                                                                        : relate_result::failed;
}

}  // namespace qrx
