#pragma once

#include "support/kr_dbcs.h"

namespace qrx {

enum class letter_case { ignored, exact };

enum class match_result {
  past_pattern = -1,  // no match, and the text sorts after the pattern's first literal
  no_match = 0,
  match = 1,
};

// Matches a text against a pattern: '*' is any run of bytes, '?' any one, and '\' makes the next
// character literal. A missing text gives `no_match`, a missing pattern `past_pattern`. The last
// pattern stays compiled.
match_result kr_match(optional_text text, optional_text pattern, letter_case letters);

}  // namespace qrx
