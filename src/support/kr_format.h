// printf formats with arguments that carry their types, so that no format, not even one read from a
// file, can do harm.
//
// Flags, width and precision mean what they do to printf; size letters (%ld) are accepted and
// ignored. A conversion without a fitting argument prints "?", and %n is never honoured.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace qrx {

template <class T>
concept format_number = std::integral<T> || std::is_enum_v<T>;

// Refers to a text without copying it, so it must not outlive the call it is made for.
struct format_argument {
  std::variant<std::int64_t, std::string_view, const void*> value;

  format_argument(format_number auto number) : value(static_cast<std::int64_t>(number)) {}
  format_argument(std::string_view text) : value(text) {}
  format_argument(const std::string& text) : value(std::string_view(text)) {}
  format_argument(const char* text) : value(std::string_view(text != nullptr ? text : "(null)")) {}
  format_argument(const void* address) : value(address) {}
};

using format_arguments = std::initializer_list<format_argument>;

std::string format_text(std::string_view format, format_arguments arguments);

template <class... Args>
std::string formatted(std::string_view format, const Args&... arguments) {
  return format_text(format, {arguments...});
}

// The number in decimal, after as many '0' as make the text `width` long.
std::string kr_zero_pad(int number, std::size_t width);

}  // namespace qrx
