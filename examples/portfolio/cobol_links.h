// The second pass over a COBOL file. Statements may name what is declared after them, so their
// links are made once all constructs and objects are stored.
#pragma once

#include <vector>

#include "portfolio/cobol.h"

namespace qrx::portfolio {

struct placed_statement {
  const statement* entry = nullptr;
  dbkey construct = 0;
};

// Links each statement to what it names, and stores the scopes and the flow between paragraphs.
void link_statements(cs_handle* db, const stored_cobol& stored,
                     const std::vector<placed_statement>& statements);

}  // namespace qrx::portfolio
