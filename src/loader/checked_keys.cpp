/*
 * Turns a loader's numbers and words into key text, and answers values that cannot make a key with
 * one warning and an empty result. Both position keys go through `checked_key`, which tests the
 * values before `format_construct_key` writes them; `join_words` stands apart and tests only
 * sizes.
 */
#include "loader/checked_keys.h"

#include "loader/messages.h"
#include "repository/component_keys.h"

namespace qrx {
namespace {

std::nullopt_t refuse(message reason, locator where = here()) {
  kr_msg_log(reason, severity::warning, {where});
  return std::nullopt;
}

std::optional<std::string> checked_key(const construct_key& key) {
  // The first test that fails picks the message. The program code is not tested, since a construct
  // outside any program has 0 there.
  if (key.line == 0) return refuse(message::key_without_line);
  if (key.column <= 0) return refuse(message::key_without_column);
  if (key.file_code == 0) return refuse(message::key_without_code);
  return format_construct_key(key);
}

}  // namespace

std::optional<std::string> make_construct_key(std::int32_t line, std::int32_t column,
                                              std::int32_t program_code, std::int32_t file_code) {
  return checked_key(
      {.line = line, .column = column, .program_code = program_code, .file_code = file_code});
}

std::optional<std::string> make_expanded_key(std::int32_t line, std::int32_t column,
                                             std::int32_t sequence, std::int32_t program_code,
                                             std::int32_t file_code) {
  std::optional<std::string> key = checked_key({line, column, sequence, program_code, file_code});
  // Tested last and only when there is a key, so that values with two things missing give one
  // warning, not two.
  if (key && program_code == 0) return refuse(message::key_without_code);
  return key;
}

std::optional<std::string> join_words(std::size_t size,
                                      std::initializer_list<std::string_view> words) {
  constexpr std::size_t smallest_size = 2;
  constexpr std::size_t largest_size = 32768;
  if (size < smallest_size || size > largest_size) return refuse(message::bad_key_size);
  std::string text;
  for (const std::string_view word : words) text.append(word).push_back(' ');
  if (!text.empty()) text.pop_back();
  // `size` has room for one character more than the text: "ab" and "cd" make five characters,
  // which pass with a size of 6 and are refused with 5.
  if (text.size() >= size) return refuse(message::key_too_long);
  return text;
}

}  // namespace qrx
