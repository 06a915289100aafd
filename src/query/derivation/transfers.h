// The PERFORMs and GO TOs that lead into a paragraph. The relations here are as that paragraph sees
// them, so they are the inverse ones.
#pragma once

#include "engine/cs_types.h"
#include "query/derivation/procedure_map.h"

namespace qrx {

bool is_incoming_transfer(relation_type_handle relation);
bool is_thru_start_transfer(relation_type_handle relation);
bool is_thru_end_transfer(relation_type_handle relation);

// The relation that leads from such a statement to the paragraph in which it stands. For a THRU it
// is that of a simple PERFORM.
relation_type_handle plain_transfer_relation(relation_type_handle relation);

struct incoming_transfer {
  relation_type_handle relation = nullptr;
  dbkey statement = 0;
  dbkey from_paragraph = 0;
};

// Those of the map's program, in link order. Failed when the links cannot be read.
zone_list<incoming_transfer> transfers_into(procedure_map& code, dbkey paragraph);

}  // namespace qrx
