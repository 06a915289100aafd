// The buffer in which a lexer collects the characters of its tokens, and from which the actions
// take them, possibly after the parser has read one token ahead.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "support/kr_parser.h"
#include "support/kr_reader.h"

namespace qrx {

struct scan_marks {
  std::size_t write = 1;  // the next index to write; the buffer's size after an overflow
  std::size_t start = 1;  // where the text of the lexer's latest token starts
};

// A stretch of text over several tokens.
struct scan_capture {
  bool capturing = false;
  std::size_t begin = 1;
  std::optional<std::size_t> end;
  std::string overflow_copy;  // its part that has left the buffer
};

struct scan_buffer_state {
  std::array<char, 1000> text{' '};  // the text starts at index 1, after a blank
  scan_marks marks;
  scan_marks saved;
  scan_capture capture;
  bool keep_blanks = false;     // the lexer's to set; else a run of white space becomes one blank
  bool line_continued = false;  // set by `scan_read_line`
};

inline scan_buffer_state scan_buffer;

// True when the buffer is full: the character has then replaced the last one.
bool scan_buffer_put(char character);
void scan_buffer_unput();

enum class buffer_action {
  save_marks = 1401,
  restore_marks = 1402,
  mark_token_start = 1403,  // at the character put last
  clear = 1404,
  back_to_token_start = 1407,
};

// False, after a message, for an unknown action.
bool control_scan_buffer(buffer_action action);

// Drops all the text but that of a token which the parser has looked ahead to.
void scan_buffer_restart(const KR_PARSER* parser);

// Restarts, and gives the text so dropped, cut to less than `size` and without a final blank.
// Nothing for a null parser.
std::optional<std::string> scan_buffer_take(const KR_PARSER* parser, std::size_t size);

enum class capture_action { ask_begin = -1, open = 1405, close = 1406 };

// Opens or closes the capture after the text that the parser has consumed, and gives that index.
// `ask_begin` gives the begin of an open capture, else nothing.
std::optional<std::size_t> scan_capture_mark(const KR_PARSER* parser, capture_action action);

// The captured text, cut to less than `size`, without one final white-space character and then
// without one final comma. Nothing, after a message, when the capture ends before it begins.
std::optional<std::string> scan_capture_text(std::size_t size);

// The rest of the line before the limit column, its white space trimmed and collapsed, cut to less
// than `size`. It leaves the input at the next line. A character in the limit column sets
// `line_continued`; otherwise a line feed is put into the buffer.
std::string scan_read_line(KR_INPUT& input, int previous_character, int column_limit,
                           std::size_t size);

// Reads through the next CR LF, and gives that LF or `end_of_input`.
int skip_to_line_end(KR_INPUT& input, int previous_character);

}  // namespace qrx
