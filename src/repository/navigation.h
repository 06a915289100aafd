// The words in which the layers above walk a database. None reports anything: a record that cannot
// be read counts as absent, and the engine's status word says why.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/cs_records.h"
#include "engine/cs_types.h"

namespace qrx {

std::optional<cs_record> read_record(cs_handle* db, dbkey record, byte_span data = {});
std::optional<std::string> read_record_key(cs_handle* db, dbkey record);

// Finds a record that every database of its kind holds from its creation on, so that not finding it
// is damage and counts as a record lost. 0 when it cannot be found.
dbkey find_required_record(cs_handle* db, entity_type_handle type, std::string_view key);

// Null when the record cannot be read.
entity_type_handle type_of(cs_handle* db, dbkey record);
bool is_of_type(cs_handle* db, dbkey record, entity_type_handle type);

// The record's partners over a relation: all of them, or those of one type.
dbkey_list related(cs_handle* db, dbkey record, relation_type_handle relation);
dbkey_list related(cs_handle* db, dbkey record, relation_type_handle relation,
                   entity_type_handle type);

// The first of them; 0 when there is none.
dbkey first_related(cs_handle* db, dbkey record, relation_type_handle relation);
dbkey first_related(cs_handle* db, dbkey record, relation_type_handle relation,
                    entity_type_handle type);

// The first partner of a record that every record of its kind is linked to over the relation, so
// that none is damage and counts as a record lost.
dbkey first_required_related(cs_handle* db, dbkey record, relation_type_handle relation);

// For a caller that finds a record that the database promises missing in another way.
void count_lost_record();

bool has_related(cs_handle* db, dbkey record, relation_type_handle relation);
bool is_linked(cs_handle* db, dbkey from, relation_type_handle relation, dbkey to);

// Whether the two are one relation, in either direction.
bool is_same_relation(relation_type_handle a, relation_type_handle b);

enum class relate_result { failed = 0, related = 1, already_related = 2 };

// Links the two unless they are linked over that relation already.
relate_result relate_once(cs_handle* db, relation_type_handle relation, dbkey from, dbkey to);

// How often, since the program started, one of these words was given a dbkey other than 0 and found
// no record there.
std::uint64_t lost_record_count();

// Tells whether a walk missed something: a file could not be read, or a link led to no record.
struct read_watch {
  cs_fault_watch faults;
  std::uint64_t lost_at_start = lost_record_count();
};

inline bool saw_fault(const read_watch& watch) {
  return saw_fault(watch.faults) || lost_record_count() != watch.lost_at_start;
}

}  // namespace qrx
