#include "loader/scan_buffer.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "loader/messages.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

constexpr std::size_t first_index = 1;
constexpr std::size_t last_index = 998;
constexpr std::size_t overflowed = scan_buffer.text.size();

scan_marks& marks = scan_buffer.marks;
scan_capture& capture = scan_buffer.capture;

std::size_t text_end() { return std::min(marks.write, last_index + 1); }

std::string_view text_between(std::size_t begin, std::size_t end) {
  end = std::min(end, text_end());
  return begin < end ? std::string_view(&scan_buffer.text[begin], end - begin) : "";
}

// Where the text ends that the parser has consumed.
std::size_t consumed_end(const KR_PARSER* parser) {
  return kr_parser_has_lookahead(parser) ? std::min(marks.start, text_end()) : text_end();
}

// Moves the text from `kept` on to the front. A capture keeps its part of what is dropped.
void drop_text_before(std::size_t kept) {
  const auto moved = [&](std::size_t index) { return std::max(index, kept) - kept + first_index; };
  if (capture.capturing || capture.end) {
    capture.overflow_copy +=
        text_between(capture.begin, std::min(kept, capture.end.value_or(kept)));
    capture.begin = moved(capture.begin);
    if (capture.end) capture.end = moved(*capture.end);
  }
  const std::string rest(text_between(kept, text_end()));
  std::ranges::copy(rest, &scan_buffer.text[first_index]);
  marks = {.write = first_index + rest.size(), .start = first_index};
}

std::string cut_to_size(std::string text, std::size_t size) {
  if (text.size() >= size) text.resize(size > 0 ? size - 1 : 0);
  return text;
}

// The next character. After a CR LF the input stands at column 0 of the next line.
int read_character(KR_INPUT& input, int previous) {
  const int character = kr_getc(&input);
  if (character < 0) return end_of_input;
  ++input.column;
  if (previous == '\r' && character == '\n') {
    ++input.line;
    input.column = 0;
  }
  return character;
}

void append_collapsing(std::string& text, int character) {
  if (!is_space(character)) {
    text += static_cast<char>(character);
  } else if (!text.empty() && text.back() != ' ') {
    text += ' ';
  }
}

}  // namespace

bool scan_buffer_put(char character) {
  if (!scan_buffer.keep_blanks && is_space(character)) {
    if (scan_buffer.text[text_end() - 1] == ' ') return false;
    character = ' ';
  }
  // The 998th character already overflows: it takes the last index, and the put reports it.
  const bool is_full = marks.write >= last_index;
  scan_buffer.text[std::min(marks.write, last_index)] = character;
  marks.write = is_full ? overflowed : marks.write + 1;
  return is_full;
}

void scan_buffer_unput() {
  if (marks.write > first_index) --marks.write;
}

bool control_scan_buffer(buffer_action action) {
  struct buffer_control {
    buffer_action action;
    void (*run)();
  };
  static constexpr std::array<buffer_control, 5> controls{{
      {buffer_action::save_marks, [] { scan_buffer.saved = marks; }},
      {buffer_action::restore_marks, [] { marks = scan_buffer.saved; }},
      {buffer_action::mark_token_start,
       [] { marks.start = std::max(text_end() - 1, first_index); }},
      {buffer_action::clear, [] { marks.write = first_index; }},
      {buffer_action::back_to_token_start, [] { marks.write = marks.start; }},
  }};
  const auto* control = std::ranges::find(controls, action, &buffer_control::action);
  if (control == controls.end()) {
    kr_msg_log(message::bad_buffer_action, severity::warning, {here()});
    return false;
  }
  control->run();
  return true;
}

void scan_buffer_restart(const KR_PARSER* parser) { drop_text_before(consumed_end(parser)); }

std::optional<std::string> scan_buffer_take(const KR_PARSER* parser, std::size_t size) {
  if (parser == nullptr) return std::nullopt;
  const std::size_t end = marks.write == overflowed ? marks.start : consumed_end(parser);
  std::string text = cut_to_size(std::string(text_between(first_index, end)), size);
  if (text.ends_with(' ')) text.pop_back();
  scan_buffer_restart(parser);
  return text;
}

std::optional<std::size_t> scan_capture_mark(const KR_PARSER* parser, capture_action action) {
  if (action == capture_action::open) {
    capture = {.capturing = true, .begin = consumed_end(parser)};
  } else if (action == capture_action::close) {
    capture.capturing = false;
    return capture.end = consumed_end(parser);
  }
  return capture.capturing ? std::optional(capture.begin) : std::nullopt;
}

std::optional<std::string> scan_capture_text(std::size_t size) {
  const std::size_t end = std::exchange(capture.end, std::nullopt).value_or(text_end());
  std::string text = std::exchange(capture.overflow_copy, {});
  if (end < capture.begin) {
    kr_msg_log(message::capture_reversed, severity::warning, {here()});
    return std::nullopt;
  }
  text = cut_to_size(text.append(text_between(capture.begin, end)), size);
  if (!text.empty() && is_space(text.back())) text.pop_back();
  if (text.ends_with(',')) text.pop_back();
  return text;
}

std::string scan_read_line(KR_INPUT& input, int previous_character, int column_limit,
                           std::size_t size) {
  const std::int32_t line = input.line;
  std::string text;
  int character = previous_character;
  scan_buffer.line_continued = false;
  while (text.size() + 1 < size) {
    character = read_character(input, character);
    if (character == end_of_input || input.line != line) break;
    if (input.column >= column_limit) {
      scan_buffer.line_continued = !is_space(character);
      break;
    }
    append_collapsing(text, character);
  }
  if (text.ends_with(' ')) text.pop_back();
  if (!scan_buffer.line_continued) scan_buffer_put('\n');
  if (input.line == line) skip_to_line_end(input, character);
  return text;
}

int skip_to_line_end(KR_INPUT& input, int previous_character) {
  const std::int32_t line = input.line;
  int character = previous_character;
  do {
    character = read_character(input, character);
  } while (character != end_of_input && input.line == line);
  return character;
}

}  // namespace qrx
