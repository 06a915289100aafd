// A fixture for tests that query programs stored by the portfolio builder.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "portfolio/cobol.h"
#include "small_inventory.h"
#include "support/kr_memory.h"
#include "testing/outline_text.h"

namespace qrx::testing {

using procedure = std::vector<portfolio::statement>;

inline portfolio::statement keyword(const std::string& type, int level = 0) {
  return {level, type, type};
}

// P0 to Pn, of which each but the last performs the next so many times.
inline procedure nested_performs(int depth, int times) {
  procedure statements;
  for (int level = 0; level < depth; ++level) {
    statements.push_back(portfolio::paragraph("P" + std::to_string(level)));
    for (int time = 0; time < times; ++time) {
      statements.push_back(portfolio::perform(0, "P" + std::to_string(level + 1)));
    }
    statements.push_back(portfolio::stop_run());
  }
  statements.push_back(portfolio::paragraph("P" + std::to_string(depth)));
  return statements;
}

class cobol_inventory : public small_inventory {
 protected:
  std::string key_of(dbkey stored) { return read_record_key(db, stored).value_or(""); }

  // Replaces the record's first link over the relation.
  void redirect(dbkey from, relation_type_handle relation, dbkey to) {
    if (const dbkey old = first_related(db, from, relation)) cs_unrel(db, relation, from, old);
    link(from, relation, to);
  }

  // The query runs twice, since the engine may keep what it read the first time.
  template <class Query>
  void expect_no_block_left(Query query) {
    query();
    const std::size_t in_use = kr_objects_in_use();
    query();
    EXPECT_EQ(kr_objects_in_use(), in_use);
  }
};

}  // namespace qrx::testing
