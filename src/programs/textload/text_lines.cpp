/*
 * Cuts a text file into trimmed lines with their columns and offsets. `open_text_file` reads the
 * file once to learn whether it holds a CR LF and then opens it again as input; `read_line` needs
 * that answer to know where a line ends. It takes single characters through `next_text_char` and
 * whole runs through `take_plain_run`, and both have to keep the column and the previous character
 * in step.
 */
#include "programs/textload/text_lines.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/dos/directory.h"
#include "platform/dos/stream.h"
#include "repository/component_data.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

// Lies above the range of an unsigned char, so it can't be mistaken for a character.
constexpr int line_end = 257;

bool holds_cr_lf(std::FILE* file) {
  std::array<char, 4096> block;
  char last = '\0';
  while (const std::size_t size = std::fread(block.data(), 1, block.size(), file)) {
    const std::string_view text(block.data(), size);
    // A pair may be split between two blocks, with the CR as byte 4096 and the LF as byte 4097, so
    // the last byte of each block is carried over.
    if ((last == '\r' && text.front() == '\n') || text.find("\r\n") != std::string_view::npos) {
      return true;
    }
    last = text.back();
  }
  return false;
}

// A character, `line_end` or `end_of_input`.
int next_text_char(text_file& file) {
  KR_INPUT& input = *file.input;
  const int character = kr_getc(&input);
  ++input.column;
  if (character == '\n' && (file.previous_character == '\r' || !file.has_cr_lf)) {
    input.column = 0;
    ++input.line;
    return line_end;
  }
  file.previous_character = character;
  return character;
}

// Takes at once the characters that follow, up to a tab or a line feed, as one by one would be
// taken: `length` becomes what the text keeps once its blanks at the end go.
void take_plain_run(text_file& file, text_line& line, std::size_t& length) {
  KR_INPUT& input = *file.input;
  const std::string_view run = kr_plain_run(&input);
  if (run.empty()) return;
  const std::size_t kept = line.text.size();
  // The inner minimum keeps the subtraction from going below zero. A full text takes nothing more,
  // but the run is still consumed.
  const std::string_view taken =
      run.substr(0, max_construct_text - std::min(kept, max_construct_text));
  line.text += taken;
  const auto last_text =
      std::find_if_not(run.rbegin(), run.rend(), [](char c) { return is_space(c); });
  if (last_text != run.rend()) {
    const auto last = static_cast<std::size_t>(run.rend() - last_text) - 1;
    // With 1 character kept and the run "ab  ", `last` is 1 and `length` becomes 1 + 2 = 3. A run
    // of blanks alone changes neither `length` nor the end offset. The minimum matters where the
    // run was cut to fit.
    length = kept + std::min(last + 1, taken.size());
    line.end_offset = input.position + static_cast<std::int32_t>(last) + 1;
  }
  file.previous_character = static_cast<unsigned char>(run.back());
  input.column += static_cast<int>(run.size());
  kr_take_run(&input, run.size());
}

void mark_line_start(text_line& line, const KR_INPUT& input) {
  line.column = input.column;
  line.start_offset = input.position;
}

}  // namespace

std::optional<text_file> open_text_file(std::string_view name) {
  // The file is read twice, which a pipe or a device would not bear.
  if (!dos::is_file(name)) return std::nullopt;
  const dos::stream stream = dos::open_stream(name, dos::stream_mode::read);
  if (!stream) return std::nullopt;
  text_file file{.has_cr_lf = holds_cr_lf(stream.get())};
  file.input.reset(kr_open_input(nullptr, name));
  if (!file.input) return std::nullopt;
  return file;
}

text_line read_line(text_file& file) {
  const KR_INPUT& input = *file.input;
  text_line line{.number = input.line + 1};
  int character = next_text_char(file);
  while (is_space(character)) character = next_text_char(file);
  // Comes after the blanks at the front, so column and offset belong to the first character of the
  // text.
  mark_line_start(line, input);

  std::size_t length = 0;
  for (; character != line_end && character != end_of_input; character = next_text_char(file)) {
    if (line.text.size() < max_construct_text) line.text += static_cast<char>(character);
    if (!is_space(character)) {
      length = line.text.size();
      line.end_offset = input.position;
    }
    take_plain_run(file, line, length);
  }
  line.text.resize(length);
  line.has_line_end = character == line_end;
  if (line.has_line_end) ++line.end_offset;
  return line;
}

}  // namespace qrx
