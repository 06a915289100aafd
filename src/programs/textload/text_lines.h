// Reads a text file line by line.
//
// A line ends at a CR LF, and a LF on its own is an ordinary character. Only in a file that holds
// no CR LF at all does a LF end a line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/owner.h"
#include "support/kr_reader.h"

namespace qrx {

struct text_file {
  owner<KR_INPUT, kr_close_input> input;  // its line counter is the number of line ends read
  bool has_cr_lf = false;
  int previous_character = 0;  // the last one that was no line end
};

// Nothing when there is no such regular file, or it cannot be opened.
std::optional<text_file> open_text_file(std::string_view name);

// Offsets count from 1.
struct text_line {
  std::int32_t number = 0;
  std::string text;         // without white space at its ends, and cut to what a construct holds
  std::int32_t column = 0;  // of the text's first character, with tabs expanded
  std::int32_t start_offset = 0;
  std::int32_t end_offset = 0;  // just past the text; in a line without an end, its last character
  bool has_line_end = false;    // else it is the file's last
};

text_line read_line(text_file& file);

}  // namespace qrx
