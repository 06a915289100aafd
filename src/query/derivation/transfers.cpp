/*
 * Sorts out which links of a paragraph are transfers into it and lists them with the paragraph
 * each one comes from. transfers_into reads all links once, keeps the transfers of the map's
 * program, and uses plain_transfer_relation to get from each statement to its paragraph.
 */
#include "query/derivation/transfers.h"

#include "engine/cs_links.h"
#include "repository/component_model.h"

namespace qrx {
namespace {

const auto& model = component_schema;

}  // namespace

// Reducing the THRU relations first lets four comparisons cover eight relations.
bool is_incoming_transfer(relation_type_handle relation) {
  const relation_type_handle plain = plain_transfer_relation(relation);
  return plain == model.goesToFrom || plain == model.condGoesToFrom ||
         plain == model.performedFrom || plain == model.condPerformedFrom;
}

bool is_thru_start_transfer(relation_type_handle relation) {
  return relation == model.performedThruStart || relation == model.condPerformedThruStart;
}

bool is_thru_end_transfer(relation_type_handle relation) {
  return relation == model.performedThruEnd || relation == model.condPerformedThruEnd;
}

// Conditional relations stay conditional, and a relation that is not a THRU comes back unchanged.
relation_type_handle plain_transfer_relation(relation_type_handle relation) {
  if (relation == model.performedThruStart || relation == model.performedThruEnd) {
    return model.performedFrom;
  }
  if (relation == model.condPerformedThruStart || relation == model.condPerformedThruEnd) {
    return model.condPerformedFrom;
  }
  return relation;
}

zone_list<incoming_transfer> transfers_into(procedure_map& code, dbkey paragraph) {
  const link_list links = cs_findall(code.db, paragraph, with_relations);
  // A failure is passed on as such, because an empty list would read as a paragraph that nothing
  // leads into.
  if (links.failed()) return zone_list<incoming_transfer>::failure();
  zone_list<incoming_transfer> transfers;
  for (const auto& [relation, statement] : links) {
    // The relation is tested first, so the program is looked up just for statements that are
    // transfers.
    if (!is_incoming_transfer(relation) || !belongs_to_program(code, statement)) continue;
    const dbkey from = partners_of(code, statement, plain_transfer_relation(relation)).first();
    transfers.push_back({relation, statement, from});
  }
  return transfers;
}

}  // namespace qrx
