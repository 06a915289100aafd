/*
 * Builds and takes apart the record keys of components, which are words and decimal numbers
 * separated by single blanks. The file code is the last word of each key built here, so it can be
 * cut off from the right without knowing the kind of key.
 */
#include "repository/component_keys.h"

#include <array>
#include <charconv>
#include <initializer_list>

#include "support/kr_text.h"

namespace qrx {
namespace {

// The numbers in decimal after the words, all apart by one blank: what "%s %d" and the like give.
// A loader makes several keys for every line it reads, which a format would read each time.
std::string joined_key(std::initializer_list<std::string_view> words,
                       std::initializer_list<std::int64_t> numbers) {
  std::string key;
  // A flag is needed because an empty key does not prove that nothing was added: an empty word
  // followed by 7 must give " 7".
  bool is_first = true;
  const auto add_blank = [&] {
    if (!is_first) key += ' ';
    is_first = false;
  };
  for (const std::string_view word : words) {
    add_blank();
    key += word;
  }
  for (const std::int64_t number : numbers) {
    add_blank();
    // The longest 64-bit number takes 20 characters with its sign, so the conversion cannot run
    // out of room and `error` needs no test.
    std::array<char, 24> digits{};
    const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), number);
    key.append(digits.data(), end);
  }
  return key;
}

}  // namespace

std::string_view cut_at_first_blank(std::string_view key) { return text_before(key, ' '); }

// The result points into `key` and is valid only as long as that text. A key without a blank has
// no code.
std::optional<std::string_view> key_file_code(std::string_view key) {
  const std::size_t blank = key.rfind(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  return key.substr(blank + 1);
}

std::optional<std::string_view> key_program_code(std::string_view key) {
  const std::size_t blank = key.rfind(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  // Cutting off the last word makes the program code the last one: "12 8 0 3 5" becomes "12 8 0
  // 3", which gives "3".
  return key_file_code(key.substr(0, blank));
}

// The order of the numbers must match the positions that `parse_construct_key` reads.
std::string format_construct_key(const construct_key& key) {
  return joined_key({}, {key.line, key.column, key.sequence, key.program_code, key.file_code});
}

// Accepts keys with and without a program code. "12 8 0 5" has four words and gives program code 0
// and file code 5; with "12 8 0 3 5" the program code is 3.
std::optional<construct_key> parse_construct_key(std::string_view key) {
  constexpr std::size_t longest_key = 255;
  const auto words = split_words(key.substr(0, longest_key), " ");
  if (words.size() != 4 && words.size() != 5) return std::nullopt;
  return construct_key{.line = leading_number(words[0]),
                       .column = leading_number(words[1]),
                       .sequence = leading_number(words[2]),
                       .program_code = words.size() == 5 ? leading_number(words[3]) : 0,
                       .file_code = leading_number(words.back())};
}

std::string line_number_key(std::int32_t line, std::int32_t file_code) {
  return joined_key({}, {line, file_code});
}

std::string construct_type_key(std::string_view type_word, std::int32_t file_code) {
  return joined_key({type_word}, {file_code});
}

}  // namespace qrx
