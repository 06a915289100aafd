/*
 * Answers questions about single constructs from two caches in the procedure_map, and fills an
 * entry from the database the first time its key comes up. facts_of loads all facts of a construct
 * in one go, and the getters for class, level and dead code read from that entry. partners_of
 * keeps whole partner lists by relation and record. A list that failed to load is kept like any
 * other and not read again. The two checks on a construct's program go to the database at each
 * call.
 */
#include "query/derivation/procedure_map.h"

#include <array>
#include <string>
#include <string_view>

#include "query/key_decoding.h"
#include "query/predicates.h"
#include "repository/component_data.h"
#include "repository/component_keys.h"
#include "repository/component_model.h"
#include "repository/navigation.h"

namespace qrx {
namespace {

const auto& model = component_schema;

struct class_prefix {
  std::string_view prefix;
  statement_class kind;
};

// Compared with the start of the type key, and the first match wins. END_EVALUATE does not begin
// with EVALUATE, so those two cannot be confused. A new prefix that begins with one listed here
// has to stand before it.
constexpr std::array<class_prefix, 9> class_prefixes{{
    {"GOTO", statement_class::go_to},
    {"ELSE", statement_class::else_branch},
    {"END_EVALUATE", statement_class::end_evaluate},
    {"EVALUATE", statement_class::evaluate},
    {"IF", statement_class::if_branch},
    {paragraph_header_type, statement_class::paragraph_header},
    {"PERFORM", statement_class::perform},
    {procedure_header_type, statement_class::procedure_header},
    {"WHEN", statement_class::when_branch},
}};

// An expansion that has no ConstructType of its own takes that of the construct it expands.
std::string type_key_of(cs_handle* db, dbkey construct) {
  dbkey type = first_related(db, construct, model.isIdentifiedAs);
  if (type == 0) type = first_related(db, expansion_origin(db, construct), model.isIdentifiedAs);
  // A key that cannot be read becomes empty text, which makes the construct a plain statement.
  return read_record_key(db, type).value_or("");
}

statement_class read_class(cs_handle* db, dbkey construct) {
  const std::string type_key = type_key_of(db, construct);
  for (const auto& [prefix, kind] : class_prefixes) {
    if (!type_key.starts_with(prefix)) continue;
    // The database is asked for a conditional target just when the prefix says GOTO, so other
    // classes cost no extra read.
    const bool computed =
        kind == statement_class::go_to && has_related(db, construct, model.condGoesTo);
    return computed ? statement_class::computed_go_to : kind;
  }
  return statement_class::plain;
}

// Deadness is read as a link between the construct and this program, so it holds for this program
// alone. The fields read are limited to DataField records, while the modified ones are taken
// whatever their type. A construct that cannot be read gets the level of an empty construct_data.
construct_facts read_facts(cs_handle* db, dbkey program, dbkey construct) {
  construct_facts facts{
      .kind = read_class(db, construct),
      .level = read_construct(db, construct).value_or(construct_data{}).level,
      .dead = is_linked(db, construct, model.isDeadCodeFor, program),
      .prior = prior_construct(db, construct),
      .next = next_construct(db, construct),
      .scopes_ended = related(db, construct, model.isScopeEndOf),
      .fields_read = related(db, construct, model.references, model.DataField),
      .modified = related(db, construct, model.modifies),
  };
  // Set after the initializer because it examines the list loaded there.
  facts.modifies_unresolved = has_unresolved_object(db, facts.modified);
  return facts;
}

}  // namespace

// try_emplace finds or creates the entry in one lookup. The reference outlives later insertions,
// since an unordered_map does not move its elements when it grows. read_facts does not use the
// map, so no half-filled entry is seen while it runs.
const construct_facts& facts_of(procedure_map& code, dbkey construct) {
  const auto [entry, is_new] = code.constructs.try_emplace(construct);
  if (is_new) entry->second = read_facts(code.db, code.program, construct);
  return entry->second;
}

// Keyed by relation first, because one record is asked about over several: a paragraph, for
// instance, for its header and for what it falls through into.
const dbkey_list& partners_of(procedure_map& code, dbkey record, relation_type_handle relation) {
  const auto [entry, is_new] = code.links[relation].try_emplace(record);
  if (is_new) entry->second = related(code.db, record, relation);
  return entry->second;
}

statement_class construct_class(procedure_map& code, dbkey construct) {
  return facts_of(code, construct).kind;
}

std::int16_t construct_level(procedure_map& code, dbkey construct) {
  return facts_of(code, construct).level;
}

bool is_dead_code(procedure_map& code, dbkey construct) { return facts_of(code, construct).dead; }

bool belongs_to_program(const procedure_map& code, dbkey construct) {
  return program_of_object(code.db, construct) == code.program;
}

bool is_outside_program(cs_handle* db, dbkey construct) {
  return record_program_code(db, construct) == outside_any_program;
}

}  // namespace qrx
