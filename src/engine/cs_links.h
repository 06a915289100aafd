// Relations between records. Each link is stored in both, so it can be followed from either end.
#pragma once

#include "engine/cs_types.h"

namespace qrx {

// Relating a pair twice links it twice.
bool cs_relate(cs_handle* db, relation_type_handle relation, dbkey from, dbkey to);

// Removes one link. A missing one is no error.
bool cs_unrel(cs_handle* db, relation_type_handle relation, dbkey from, dbkey to);

enum class link_test { failed = 0, absent = 1, present = 2 };

link_test cs_isrel(cs_handle* db, relation_type_handle relation, dbkey from, dbkey to);

// The record's partners over one direction of a relation, in the order of its link entries.
dbkey_list cs_findrel(cs_handle* db, relation_type_handle relation, dbkey record);

// A link as one of its two records sees it.
struct typed_link {
  relation_type_handle relation = nullptr;
  dbkey partner = 0;
};

using link_list = zone_list<typed_link>;

inline constexpr struct with_relations_t {
} with_relations;

// All the record's partners. The second form leaves out links whose relation is not loaded.
dbkey_list cs_findall(cs_handle* db, dbkey record);
link_list cs_findall(cs_handle* db, dbkey record, with_relations_t /*form*/);

// Whether some part of the record holds more than two links.
bool cs_hasmanyrels(cs_handle* db, dbkey record);

}  // namespace qrx
