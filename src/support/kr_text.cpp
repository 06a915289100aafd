/*
 * Changes case, trims, splits and reads numbers, byte by byte and without a locale. The functions
 * that return views copy nothing: their results point into the caller's text and last no longer
 * than it does.
 */
#include "support/kr_text.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace qrx {

std::string upper_case(std::string_view text) {
  std::string changed(text);
  std::ranges::transform(changed, changed.begin(), to_upper);
  return changed;
}

std::string lower_case(std::string_view text) {
  std::string changed(text);
  std::ranges::transform(changed, changed.begin(), to_lower);
  return changed;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, {}, to_upper, to_upper);
}

std::string_view trim_start(std::string_view text, std::string_view characters) {
  // When the text holds no other characters the search gives npos, for which `substr` would throw;
  // the size gives an empty view.
  return text.substr(std::min(text.find_first_not_of(characters), text.size()));
}

std::string_view trim_end(std::string_view text, std::string_view characters) {
  const std::size_t last = text.find_last_not_of(characters);
  return text.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

std::string_view trim(std::string_view text, std::string_view characters) {
  return trim_end(trim_start(text, characters), characters);
}

std::string_view text_before(std::string_view text, char separator) {
  return text.substr(0, text.find(separator));
}

// A separator at the very end counts as found: for '=', "a=" gives an empty text but "a" gives
// nothing.
std::optional<std::string_view> text_after(std::string_view text, char separator) {
  const std::size_t place = text.find(separator);
  if (place == std::string_view::npos) return std::nullopt;
  return text.substr(place + 1);
}

std::vector<std::string_view> split_words(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> words;
  // Trimming before each test leaves the text empty or at the start of a word, so the loop moves
  // on every time.
  for (text = trim_start(text, separators); !text.empty(); text = trim_start(text, separators)) {
    words.push_back(text.substr(0, text.find_first_of(separators)));
    text.remove_prefix(words.back().size());
  }
  return words;
}

std::int32_t leading_number(std::string_view text) {
  using limits = std::numeric_limits<std::int32_t>;
  text = trim_start(text);
  const bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) text.remove_prefix(1);

  const std::int64_t most = negative ? -std::int64_t{limits::min()} : limits::max();
  std::int64_t magnitude = 0;
  for (const char c : text) {
    if (!is_digit(c)) break;
    // The cap at each digit keeps the product within 64 bits however many digits follow;
    // "-2147483649" stops at 2147483648 and gives the lowest number.
    magnitude = std::min(magnitude * 10 + (c - '0'), most);
  }
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

// Takes a minus sign but no plus sign or white space, and a number beyond 64 bits gives nothing.
std::optional<std::int64_t> whole_number(std::string_view text) {
  std::int64_t number = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  if (error != std::errc{} || stop != end) return std::nullopt;
  return number;
}

}  // namespace qrx
