// Plain ASCII text handling. For texts that may hold double-byte characters see kr_dbcs.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrx {

inline constexpr std::string_view white_space = " \t\n\v\f\r";

constexpr bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }
constexpr bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

constexpr char to_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char to_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string upper_case(std::string_view text);
std::string lower_case(std::string_view text);
bool equal_ignoring_case(std::string_view a, std::string_view b);

// The text without any of the characters at its start, at its end, or at both.
std::string_view trim_start(std::string_view text, std::string_view characters = white_space);
std::string_view trim_end(std::string_view text, std::string_view characters = white_space);
std::string_view trim(std::string_view text, std::string_view characters = white_space);

// The text before the first separator; all of it when there is none.
std::string_view text_before(std::string_view text, char separator);

// The text after the first separator; nothing when there is none.
std::optional<std::string_view> text_after(std::string_view text, char separator);

// The pieces between runs of separators; none is empty.
std::vector<std::string_view> split_words(std::string_view text,
                                          std::string_view separators = white_space);

// The decimal number that the text begins with, after white space and a sign; 0 without one. A
// number beyond 32 bits gives the nearest that fits.
std::int32_t leading_number(std::string_view text);

// The number that is the whole text.
std::optional<std::int64_t> whole_number(std::string_view text);

}  // namespace qrx
