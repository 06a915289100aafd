// The blocks, branches and paragraphs of a procedure division. A search that finds nothing gives 0,
// and a cycle in the chain ends it.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/cs_types.h"
#include "query/derivation/procedure_map.h"

namespace qrx {

// The nearest construct of a lower level before this one, and the last one after it that comes
// before a lower level.
dbkey enclosing_block_start(procedure_map& code, dbkey construct);
dbkey enclosing_block_end(procedure_map& code, dbkey construct);

// Whether the ELSE of that IF follows the construct.
bool has_else_after(procedure_map& code, dbkey if_construct, dbkey construct);

// The IFs without an ELSE that end at the construct; and those together with the ELSEs that do.
std::size_t open_ifs_ending_at(procedure_map& code, dbkey construct);
std::size_t branches_ending_at(procedure_map& code, dbkey construct);

dbkey if_of_else(procedure_map& code, dbkey else_construct);
dbkey scope_end_of(procedure_map& code, dbkey construct);

// The nearest EVALUATE before the construct and END-EVALUATE after it, and the WHENs on the way.
dbkey evaluate_of(procedure_map& code, dbkey construct);
dbkey end_evaluate_of(procedure_map& code, dbkey construct);
std::size_t when_count_backward(procedure_map& code, dbkey construct);
std::size_t when_count_forward(procedure_map& code, dbkey construct);

// A section counts as a paragraph, and ends at the next header as one does.
dbkey header_of_paragraph(procedure_map& code, dbkey paragraph);
dbkey last_construct_of_paragraph(procedure_map& code, dbkey paragraph);
dbkey paragraph_of_construct(procedure_map& code, dbkey construct);
bool is_paragraph_end(procedure_map& code, dbkey construct);

// 0 for a PERFORM ... THRU.
dbkey performed_paragraph(procedure_map& code, dbkey perform);

struct paragraph_range {
  dbkey start = 0;
  dbkey end = 0;
};

paragraph_range perform_thru_range(procedure_map& code, dbkey perform);

// Both ends included. Empty when the start does not fall through as far as the end.
std::vector<dbkey> paragraphs_in_range(procedure_map& code, paragraph_range range);

}  // namespace qrx
