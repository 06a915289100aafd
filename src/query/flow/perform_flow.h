// The control flow of a COBOL program, from its first paragraph on:
//
//   Paragraph MAIN
//      performs
//         Paragraph READ-NEXT
//            condGoesTo
//               Paragraph FINISH
//      fallsThru
//         Paragraph FINISH
//
// Each PERFORM, GO TO and fall-through of a paragraph is a group, in statement order, and each
// paragraph in it is expanded in turn. A GO TO ... DEPENDING ON is one group, "GoesToDependingOn".
// A PERFORM ... THRU is two: its start, which falls through as far as the end of the range, and
// that end, unexpanded. A paragraph that is simply performed does not fall through.
#pragma once

#include <cstddef>
#include <string_view>

#include "engine/cs_types.h"
#include "query/query_outcome.h"

namespace qrx {

// A paragraph below this many others is shown but not expanded, as is one below itself, and as is
// the start of a range within this many open ranges.
inline constexpr std::size_t max_flow_depth = 100;

// The result's key is the source file's name. The query ends as soon as the outline is `too_large`.
query_outcome query_perform_flow(cs_handle* db, std::string_view source_file, outline_view view);

}  // namespace qrx
