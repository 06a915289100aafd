// Numbers and texts in stored bytes. Numbers are little-endian. An offset that came from a file
// must have been checked by the layout that owns it: these accessors trust their caller.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

namespace qrx {

using byte_view = std::span<const std::uint8_t>;
using byte_span = std::span<std::uint8_t>;

template <std::integral T>
T load_le(byte_view bytes, std::size_t offset) {
  const auto field = bytes.subspan(offset, sizeof(T));
  std::uint64_t value = 0;
#pragma GCC unroll 8
  for (std::size_t i = 0; i < sizeof(T); ++i) value |= std::uint64_t{field[i]} << (8 * i);
  return static_cast<T>(value);
}

template <std::integral T>
void store_le(byte_span bytes, std::size_t offset, std::type_identity_t<T> value) {
  const auto field = bytes.subspan(offset, sizeof(T));
  const auto bits = static_cast<std::uint64_t>(value);
#pragma GCC unroll 8
  for (std::size_t i = 0; i < sizeof(T); ++i) field[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

inline byte_view bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline std::string_view chars_of(byte_view bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The text in a field: up to its first NUL, or all of it.
inline std::string_view load_text(byte_view field) {
  const std::string_view chars = chars_of(field);
  return chars.substr(0, chars.find('\0'));
}

// Fills a field with as much of the text as leaves room for a NUL, then zeros.
inline void store_text(byte_span field, std::string_view text) {
  const auto kept = bytes_of(text.substr(0, field.size() - 1));
  std::fill(std::copy(kept.begin(), kept.end(), field.begin()), field.end(), 0);
}

}  // namespace qrx
