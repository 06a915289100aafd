// Where a program's flow begins, and the statements by which it leaves a paragraph. A section
// counts as a paragraph.
//
// A paragraph is linked to each of its PERFORMs and GO TOs over the same relation that leads from
// the statement to its targets.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/cs_types.h"

namespace qrx {

// The first thing declared in the procedure division of a source file; 0 when there is none.
dbkey find_first_paragraph(cs_handle* db, std::string_view source_file);

// `performs`, `condPerforms`, `goesTo`, `condGoesTo` and `fallsThru`.
bool is_flow_relation(relation_type_handle relation);

struct flow_statement {
  dbkey construct = 0;
  relation_type_handle relation = nullptr;
  std::int32_t position = 0;  // how many constructs after the paragraph's header it stands
};

// In link order. Failed when the links cannot be read.
zone_list<flow_statement> flow_statements_of(cs_handle* db, dbkey paragraph);

}  // namespace qrx
