// An outline as a user sees it, to compare with an expected one:
//
//   EXPECT_EQ(outline_text(db, outcome), R"(
//      SourceFile PAYROLL.CBL
//         contains
//            Program PAYROLL
//   )");
//
// The text begins with a line end, so that the first line can stand under the others. Every line
// has three marker columns after its indent, so the top level starts in the fourth column.
#pragma once

#include <string>

#include "engine/cs_types.h"
#include "query/query_outcome.h"
#include "query/query_result.h"
#include "query/result_tree.h"

namespace qrx::testing {

// The visible lines. A marked one ends in " *", and one that cannot be formatted is "(no text)".
std::string outline_text(cs_handle* db, const query_result& result);

// Without a result: "(nothing)", "(too large)", "(unreadable)" or "(gave up)". An incomplete result
// ends in the line "(incomplete)".
std::string outline_text(cs_handle* db, const query_outcome& outcome);

// All the lines of a tree.
std::string outline_text(cs_handle* db, result_tree& tree);
std::string outline_text(cs_handle* db, result_tree&& tree);

}  // namespace qrx::testing
