#include "query/source_tokens.h"

#include <optional>
#include <utility>

namespace qrx {
namespace {

constexpr std::size_t none = std::string_view::npos;

constexpr std::string_view cobol_delimiters = "\"'`\n\r ()*+,./:;=[]{}";
constexpr std::string_view cobol_quotes = cobol_delimiters.substr(0, 3);
constexpr std::string_view no_cobol_token = "************************";

constexpr std::string_view jcl_delimiters = "\"' *,/:;=";
constexpr std::string_view jcl_quotes = jcl_delimiters.substr(0, 2);
// A NUL ends a token as the end of the text does.
constexpr std::string_view jcl_token_ends{"\0\n\r */:;=", 9};

bool is_one_of(char c, std::string_view characters) { return characters.find(c) != none; }

bool lies_in(std::string_view text, std::int32_t column) {
  return column >= 0 && std::cmp_less(column, text.size());
}

std::string_view text_behind(std::string_view text, std::size_t delimiter) {
  return delimiter == none ? text : text.substr(delimiter + 1);
}

// The literal that the quote at `opening` begins; nothing when it is not closed.
std::optional<std::string_view> closed_literal(std::string_view text, std::size_t opening) {
  const char quote = text[opening];
  const std::string_view rest = text_behind(text, opening);
  std::size_t end = rest.find(quote);
  while (end != none && end + 1 < rest.size() && rest[end + 1] == quote) {
    end = rest.find(quote, end + 2);
  }
  if (end == none) return std::nullopt;
  return rest.substr(0, end);
}

source_token cobol_token(std::string_view token) {
  return {true, std::string(token.substr(0, max_cobol_token))};
}

std::string_view leading_jcl_word(std::string_view text) {
  std::ptrdiff_t depth = 0;
  for (std::size_t end = 0; end < text.size(); ++end) {
    const char c = text[end];
    if (is_one_of(c, jcl_token_ends) || (c == ',' && depth <= 0)) return text.substr(0, end);
    if (c == '(') ++depth;
    if (c == ')') --depth;
  }
  return text;
}

}  // namespace

source_token cobol_token_at(std::string_view text, std::int32_t column) {
  if (!lies_in(text, column)) return {};
  auto place = static_cast<std::size_t>(column);
  std::size_t delimiter = text.find_last_of(cobol_delimiters, place);
  while (delimiter != none && is_one_of(text[delimiter], cobol_quotes)) {
    if (const auto literal = closed_literal(text, delimiter)) return cobol_token(*literal);
    // A quote that opens nothing closes the literal before it.
    if (delimiter == 0) return {};
    place = delimiter - 1;
    delimiter = text.find_last_of(cobol_delimiters, place);
  }
  if (delimiter == place) return {false, std::string(no_cobol_token)};
  const std::string_view rest = text_behind(text, delimiter);
  return cobol_token(rest.substr(0, rest.find_first_of(cobol_delimiters)));
}

source_token jcl_token_at(std::string_view text, std::int32_t column) {
  if (!lies_in(text, column)) return {};
  const std::size_t delimiter = text.find_last_of(jcl_delimiters, static_cast<std::size_t>(column));
  const std::string_view rest = text_behind(text, delimiter);
  if (delimiter != none && is_one_of(text[delimiter], jcl_quotes)) {
    return {true, std::string(closed_literal(text, delimiter).value_or(rest))};
  }
  return {true, std::string(leading_jcl_word(rest))};
}

}  // namespace qrx
