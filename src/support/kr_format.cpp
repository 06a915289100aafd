#include "support/kr_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <optional>
#include <span>

#include "support/kr_text.h"

namespace qrx {
namespace {

// A format from a file must not be able to ask for gigabytes of padding.
constexpr std::size_t most_padding = 4096;

struct conversion {
  bool left_aligned = false;
  bool zero_filled = false;
  bool with_plus = false;
  bool with_blank = false;
  bool with_base = false;
  std::size_t width = 0;
  std::optional<std::size_t> precision;
  char letter = '\0';
};

// What is left of the format and of its arguments.
struct format_rest {
  std::string_view text;
  std::span<const format_argument> arguments;
};

bool take(format_rest& rest, char wanted) {
  if (!rest.text.starts_with(wanted)) return false;
  rest.text.remove_prefix(1);
  return true;
}

// Uses up the next argument; null when there is none or it is of another kind.
template <class T>
const T* take_argument(format_rest& rest) {
  if (rest.arguments.empty()) return nullptr;
  const T* argument = std::get_if<T>(&rest.arguments.front().value);
  rest.arguments = rest.arguments.subspan(1);
  return argument;
}

// A width or a precision: digits, or '*' for an argument.
std::int64_t take_count(format_rest& rest) {
  constexpr std::int64_t most = std::numeric_limits<std::int32_t>::max();
  if (take(rest, '*')) {
    const auto* given = take_argument<std::int64_t>(rest);
    return given != nullptr ? std::clamp(*given, -most, most) : 0;
  }
  std::int64_t count = 0;
  for (; !rest.text.empty() && is_digit(rest.text.front()); rest.text.remove_prefix(1)) {
    count = std::min(count * 10 + (rest.text.front() - '0'), most);
  }
  return count;
}

bool* flag_for(conversion& form, char c) {
  if (c == '0') return &form.zero_filled;
  if (c == '-') return &form.left_aligned;
  if (c == '+') return &form.with_plus;
  if (c == ' ') return &form.with_blank;
  return c == '#' ? &form.with_base : nullptr;
}

constexpr bool is_size_letter(char c) {
  return c == 'l' || c == 'h' || c == 'z' || c == 'j' || c == 't' || c == 'L';
}

// Reads what follows a '%'.
conversion take_conversion(format_rest& rest) {
  conversion form;
  for (; !rest.text.empty(); rest.text.remove_prefix(1)) {
    bool* flag = flag_for(form, rest.text.front());
    if (flag == nullptr) break;
    *flag = true;
  }
  const std::int64_t width = take_count(rest);
  if (width < 0) form.left_aligned = true;
  form.width = std::min(static_cast<std::size_t>(width < 0 ? -width : width), most_padding);
  if (take(rest, '.')) {
    if (const std::int64_t precision = take_count(rest); precision >= 0) form.precision = precision;
  }
  while (!rest.text.empty() && is_size_letter(rest.text.front())) rest.text.remove_prefix(1);
  if (!rest.text.empty()) {
    form.letter = rest.text.front();
    rest.text.remove_prefix(1);
  }
  return form;
}

void put_field(std::string& out, const conversion& form, std::string_view text,
               std::string_view prefix = {}, std::size_t zeros = 0) {
  const std::size_t length = prefix.size() + zeros + text.size();
  const std::size_t blanks = form.width - std::min(form.width, length);
  if (blanks > 0 && !form.left_aligned) out.append(blanks, ' ');
  if (!prefix.empty()) out += prefix;
  if (zeros > 0) out.append(zeros, '0');
  out += text;
  if (blanks > 0 && form.left_aligned) out.append(blanks, ' ');
}

void put_digits(std::string& out, const conversion& form, std::string_view prefix,
                std::uint64_t number, int base) {
  std::array<char, std::numeric_limits<std::uint64_t>::digits> buffer;
  char* end = buffer.data();
  if (number != 0 || form.precision != std::size_t{0}) {
    end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number, base).ptr;
  }
  if (form.letter == 'X') std::transform(buffer.data(), end, buffer.data(), to_upper);
  const std::string_view digits(buffer.data(), end);

  std::size_t least = std::min(form.precision.value_or(0), most_padding);
  if (form.zero_filled && !form.left_aligned && !form.precision) {
    least = form.width - std::min(form.width, prefix.size());
  }
  if (form.with_base && base == 8 && digits != "0") least = std::max(least, digits.size() + 1);
  put_field(out, form, digits, prefix, least - std::min(least, digits.size()));
}

void put_signed(std::string& out, const conversion& form, std::int64_t number) {
  const auto bits = static_cast<std::uint64_t>(number);
  const std::string_view positive_sign = form.with_plus ? "+" : form.with_blank ? " " : "";
  put_digits(out, form, number < 0 ? "-" : positive_sign, number < 0 ? 0 - bits : bits, 10);
}

void put_unsigned(std::string& out, const conversion& form, std::int64_t number) {
  // A negative number shows as its 32 bits when it has no more.
  const bool is_narrow = number < 0 && number >= std::numeric_limits<std::int32_t>::min();
  const std::uint64_t bits =
      is_narrow ? static_cast<std::uint32_t>(number) : static_cast<std::uint64_t>(number);
  const int base = form.letter == 'u' ? 10 : form.letter == 'o' ? 8 : 16;
  const std::string_view hex_prefix = form.letter == 'X' ? "0X" : "0x";
  put_digits(out, form, form.with_base && base == 16 && bits != 0 ? hex_prefix : "", bits, base);
}

bool put_number(std::string& out, const conversion& form, std::int64_t number) {
  if (form.letter == 'd' || form.letter == 'i') {
    put_signed(out, form, number);
  } else if (std::string_view("uoxX").find(form.letter) != std::string_view::npos) {
    put_unsigned(out, form, number);
  } else if (form.letter == 'c') {
    put_field(out, form, std::string(1, static_cast<char>(number)));
  } else {
    return false;
  }
  return true;
}

// False when the next argument does not fit the conversion.
bool put_argument(std::string& out, const conversion& form, format_rest& rest) {
  if (form.letter == 's') {
    const auto* text = take_argument<std::string_view>(rest);
    if (text == nullptr) return false;
    put_field(out, form, text->substr(0, form.precision.value_or(text->size())));
    return true;
  }
  if (form.letter == 'p') {
    const auto* address = take_argument<const void*>(rest);
    if (address == nullptr) return false;
    put_digits(out, form, "0x", reinterpret_cast<std::uintptr_t>(*address), 16);
    return true;
  }
  const auto* number = take_argument<std::int64_t>(rest);
  return number != nullptr && put_number(out, form, *number);
}

}  // namespace

std::string format_text(std::string_view format, format_arguments arguments) {
  std::string out;
  format_rest rest{format, {arguments.begin(), arguments.size()}};
  while (!rest.text.empty()) {
    if (!take(rest, '%')) {
      out += rest.text.front();
      rest.text.remove_prefix(1);
    } else if (take(rest, '%') || rest.text.empty()) {
      out += '%';
    } else if (!put_argument(out, take_conversion(rest), rest)) {
      out += '?';
    }
  }
  return out;
}

std::string kr_zero_pad(int number, std::size_t width) {
  const std::string text = std::to_string(number);
  return std::string(width - std::min(width, text.size()), '0') + text;
}

}  // namespace qrx
