// A program's procedure division as a derivation reads it. The walks come by the same statements
// again and again, so whatever is read from the database is kept. References into the map stay
// valid as long as it lives.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "engine/cs_types.h"

namespace qrx {

enum class statement_class {
  plain,
  computed_go_to,  // a GO TO under a condition, or with DEPENDING ON
  go_to,
  else_branch,
  end_evaluate,
  evaluate,
  if_branch,
  paragraph_header,
  perform,
  procedure_header,
  when_branch,
};

struct construct_facts {
  statement_class kind = statement_class::plain;
  std::int16_t level = 0;
  bool dead = false;
  dbkey prior = 0;
  dbkey next = 0;
  dbkey_list scopes_ended;  // the IFs and ELSEs whose last statement this is
  dbkey_list fields_read;
  dbkey_list modified;
  bool modifies_unresolved = false;
};

struct procedure_map {
  cs_handle* db = nullptr;
  dbkey program = 0;
  std::uint64_t steps = 0;  // the work done so far; passing one construct is one step
  std::unordered_map<dbkey, construct_facts> constructs;
  std::unordered_map<relation_type_handle, std::unordered_map<dbkey, dbkey_list>> links;
};

const construct_facts& facts_of(procedure_map& code, dbkey construct);

// Any record's partners over a relation.
const dbkey_list& partners_of(procedure_map& code, dbkey record, relation_type_handle relation);

// From the name of the construct's type. An expansion of a copybook's construct has no type of its
// own and takes that one's.
statement_class construct_class(procedure_map& code, dbkey construct);

// Deeper blocks have higher levels.
std::int16_t construct_level(procedure_map& code, dbkey construct);

bool is_dead_code(procedure_map& code, dbkey construct);
bool belongs_to_program(const procedure_map& code, dbkey construct);
bool is_outside_program(cs_handle* db, dbkey construct);

}  // namespace qrx
