// Reads a source file for a scanner, a character at a time, with push-back and with tabs expanded
// to the stops of a card image: the 8th, 12th, 20th, 28th, ... character of a line.
//
// Inputs form a stack. A scanner opens an included file on top of the current input and, at its
// end, closes it and goes on with the input that the close returns.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qrx {

struct KR_READER;

struct KR_INPUT {
  int last_character = 0;
  int column = 0;         // kept by the scanner: the characters it has taken from this line
  std::int32_t line = 0;  // kept by the scanner
  std::int32_t caller_position = 0;  // the scanner's own
  std::int32_t position = 0;         // the characters delivered; a tab counts as one
  std::array<std::uint8_t, 16> caller_data{};
  std::string file_name;
  KR_READER* reader = nullptr;
};

inline constexpr int end_of_input = -1;
inline constexpr int input_refused = -2;

// A new input on top of `current`, which may be null. Null when the file cannot be opened or
// `current` is no input.
KR_INPUT* kr_open_input(KR_INPUT* current, std::string_view file_name, int caller_value = 0);

// Frees the input and returns the one below it, if any.
KR_INPUT* kr_close_input(KR_INPUT* input);

// The next character, 0 to 255; `end_of_input` at the end of the file and after a read error;
// `input_refused` for what is no input.
int kr_getc(KR_INPUT* input);

// The characters that `kr_getc` would give next, for a scanner that takes many at once: as many
// as are read ahead, up to the first tab or line feed, and none while a character pushed back
// waits. Empty for what is no input. Valid until the input is next used.
std::string_view kr_plain_run(const KR_INPUT* input);

// Takes the first `count` characters of that run, as as many calls of `kr_getc` would.
void kr_take_run(KR_INPUT* input, std::size_t count);

// Returns the character; `input_refused` for what is no input, and when 88 are waiting already.
int kr_ungetc(int character, KR_INPUT* input);

// Whether a read error has cut the input short.
bool kr_input_failed(const KR_INPUT* input);

// Goes back to a copy made of the input earlier: the character that it had delivered last comes
// next.
bool kr_reset_input(KR_INPUT* input, const KR_INPUT* mark);

// -1 for what is no input.
std::int32_t kr_input_position(const KR_INPUT* input);

}  // namespace qrx
