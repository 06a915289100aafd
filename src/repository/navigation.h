// The words in which the layers above walk a database. None reports anything: a record that cannot
// be read counts as absent, and the engine's status word says why.
#pragma once

#include <optional>
#include <string>

#include "engine/cs_types.h"

namespace qrx {

std::optional<std::string> read_record_key(cs_handle* db, dbkey record);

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

bool has_related(cs_handle* db, dbkey record, relation_type_handle relation);
bool is_linked(cs_handle* db, dbkey from, relation_type_handle relation, dbkey to);

// Whether the two are one relation, in either direction.
bool is_same_relation(relation_type_handle a, relation_type_handle b);

enum class relate_result { failed = 0, related = 1, already_related = 2 };

// Links the two unless they are linked over that relation already.
relate_result relate_once(cs_handle* db, relation_type_handle relation, dbkey from, dbkey to);

}  // namespace qrx
