// Where the value of a data field at one statement goes, or where it came from:
//
//   SourceFile PAY.CBL
//      contains
//         Program PAY
//            hasForwardDerivation
//               Line 00021  MOVE HOURS TO WORKED
//               Line 00030  COMPUTE GROSS = WORKED * RATE
//   SourceFile TOTALS.CPY
//      hasForwardDerivation
//         Line 00002  ADD GROSS TO TOTAL
//
// A derivation follows IF, EVALUATE, PERFORM, GO TO and fall-through, passes over dead code, and
// knows that a group shares storage with its members and with what redefines it.
//
// It is a guide, not a proof. It goes through a loop once, it does not count how deeply it is
// nested, so a branch beside an inner IF or EVALUATE can be missed, and it does not go on behind a
// GO TO ... DEPENDING ON whose targets it has followed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/cs_types.h"
#include "query/query_outcome.h"

namespace qrx {

// Paragraphs entered one inside the other. A transfer beyond that is passed over, as is one to a
// paragraph that is entered already.
inline constexpr std::size_t max_derivation_depth = 100;

// A step is about one statement passed; work on a large set of tracked fields, or on the members of
// a tracked group, counts as more. A paragraph is walked anew for each way that leads to it, and
// the ways can double with every level of PERFORMs. A step takes 70 to 150 ns on a current machine,
// so a derivation has some four to seven seconds.
inline constexpr std::uint64_t max_derivation_steps = 50'000'000;

enum class derivation_direction : std::int16_t { backward = 0, forward = 1 };

// The result's key is the field's name, and its extra text the source file of the construct.
//
// There is no result when no statement passes the value on, when the construct lies in no program,
// and when the value goes into a name that is unresolved. Beyond `step_limit` steps the status is
// `gave_up`; a larger limit than `max_derivation_steps` counts as that one, so that every
// derivation ends within seconds.
query_outcome derive_data_field(cs_handle* db, std::string_view construct_key,
                                std::string_view field_key, derivation_direction direction,
                                outline_view view, std::uint64_t step_limit = max_derivation_steps);

}  // namespace qrx
