#include "support/kr_match.h"

#include <algorithm>
#include <span>
#include <vector>

namespace qrx {
namespace {

// One element of a compiled pattern: any `skipped` bytes, then a literal. The last element has no
// literal and stands for the end of the text.
struct KR_PATTERN {
  std::size_t skipped = 0;
  bool floating = false;  // a '*' lets more bytes go before the literal
  std::string literal;
};

struct compiled_pattern {
  std::string text;
  std::vector<KR_PATTERN> elements = {KR_PATTERN{}};
};

std::vector<KR_PATTERN> compile(std::string_view pattern) {
  std::vector<KR_PATTERN> elements(1);
  std::size_t character_start = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    character_start = character_start_from(pattern, character_start, i);
    if (pattern[i] == '*' || pattern[i] == '?') {
      if (!elements.back().literal.empty()) elements.emplace_back();
      if (pattern[i] == '*') elements.back().floating = true;
      if (pattern[i] == '?') ++elements.back().skipped;
    } else {
      if (pattern[i] == '\\' && character_start == i && i + 1 < pattern.size()) ++i;
      elements.back().literal += pattern[i];
    }
  }
  if (!elements.back().literal.empty()) elements.emplace_back();
  return elements;
}

std::span<const KR_PATTERN> elements_of(std::string_view pattern) {
  static compiled_pattern last;
  if (pattern != last.text) last = {std::string(pattern), compile(pattern)};
  return last.elements;
}

// Only the latest floating literal ever needs to be tried further on: had an earlier one stood
// later, it would have left less of the text to this one. So many stars cost no more than one.
bool matches(std::string_view text, std::span<const KR_PATTERN> elements) {
  std::optional<std::size_t> latest_floating;
  std::size_t found_at = 0;  // where that literal stands; always the start of a character
  std::size_t position = 0;
  for (std::size_t i = 0;;) {
    const KR_PATTERN& element = elements[i];
    position += element.skipped;
    if (position > text.size()) return false;

    if (element.literal.empty()) {
      if (element.floating || position == text.size()) return true;
    } else if (element.floating) {
      const std::size_t from =
          std::min(character_start_from(text, found_at, position), text.size());
      const auto offset = kr_strstr(text.substr(from), element.literal);
      if (!offset) return false;
      latest_floating = i++;
      found_at = from + *offset;
      position = found_at + element.literal.size();
      continue;
    } else if (text.substr(position).starts_with(element.literal)) {
      position += element.literal.size();
      ++i;
      continue;
    }

    if (!latest_floating) return false;
    i = *latest_floating;
    position = found_at + 1 - elements[i].skipped;
  }
}

match_result match_exactly(std::string_view text, std::string_view pattern) {
  const auto elements = elements_of(pattern);
  if (matches(text, elements)) return match_result::match;
  const KR_PATTERN& first = elements.front();
  const bool is_past = first.skipped == 0 && !first.literal.empty() && first.literal < text;
  return is_past ? match_result::past_pattern : match_result::no_match;
}

}  // namespace

match_result kr_match(optional_text text, optional_text pattern, letter_case letters) {
  if (!text) return match_result::no_match;
  if (!pattern) return match_result::past_pattern;
  if (letters == letter_case::exact) return match_exactly(*text, *pattern);
  return match_exactly(kr_strupr(*text), kr_strupr(*pattern));
}

}  // namespace qrx
