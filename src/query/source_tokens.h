// The word under a column of a source line. Columns count from 0; one outside the text finds none.
// A literal comes without its quotes, and a doubled quote in it stays doubled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qrx {

inline constexpr std::size_t max_cobol_token = 1000;

struct source_token {
  bool found = false;
  std::string text;
};

// A column on a separator finds none, and the text is then a row of asterisks.
source_token cobol_token_at(std::string_view text, std::int32_t column);

// A column on a separator finds the token after it. A comma in parentheses is part of a token.
source_token jcl_token_at(std::string_view text, std::int32_t column);

}  // namespace qrx
