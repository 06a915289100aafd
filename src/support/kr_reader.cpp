/*
 * Reads files a character at a time through a buffer, with push-back, tab expansion and a count of
 * the bytes consumed. Pushed-back characters are served before the buffer, which is refilled once
 * it is used up. Callers in a hurry can look at a stretch of the buffer with kr_plain_run and
 * consume it with kr_take_run, as long as nothing is pushed back. Reading does not update the line
 * or the column: the caller must keep the column current, because the width of a tab depends on
 * it. Open inputs form a chain, and closing one gives the input below it.
 */
#include "support/kr_reader.h"

#include <algorithm>
#include <cstdio>

#include "platform/dos/stream.h"
#include "support/kr_memory.h"

namespace qrx {
namespace {

constexpr std::uint16_t reader_magic = 0x8E31;
constexpr std::size_t buffer_size = 1024;
constexpr std::size_t most_pushed_back = 88;

}  // namespace

struct KR_READER {
  std::uint16_t magic = reader_magic;
  dos::stream file;
  bool failed = false;

  std::array<std::uint8_t, buffer_size> buffer{};
  std::size_t buffered = 0;
  std::size_t taken = 0;

  // A tab here stands for one of the further blanks of an expanded tab.
  std::array<int, most_pushed_back> pushed_back{};
  // The last character pushed back is the first to be read again.
  std::size_t pushed_count = 0;

  int caller_value = 0;
  KR_INPUT* above = nullptr;
  KR_INPUT* below = nullptr;
};

namespace {

bool is_input(const KR_INPUT* input) {
  return input != nullptr && input->reader != nullptr && input->reader->magic == reader_magic;
}

// False at the end of the file and after a read error. Bytes that arrived before an error are
// still served, and the next refill then refuses.
bool refill(KR_READER& reader) {
  if (reader.failed) return false;
  reader.taken = 0;
  reader.buffered = std::fread(reader.buffer.data(), 1, reader.buffer.size(), reader.file.get());
  reader.failed = std::ferror(reader.file.get()) != 0;
  return reader.buffered > 0;
}

bool push_back(KR_READER& reader, int character) {
  if (reader.pushed_count == reader.pushed_back.size()) return false;
  reader.pushed_back[reader.pushed_count++] = character;
  return true;
}

// Stops are at columns 7 and 11, then every 8 columns: column 0 gives 7 blanks, column 7 gives 4,
// and column 14 gives 8 - 3 = 5, which leads to 19. On a stop the tab goes on to the next one, so
// the result is at least 1.
int blanks_for_tab(int column) {
  constexpr int first_stop = 7;
  constexpr int second_stop = 11;
  constexpr int stop_distance = 8;
  if (column < first_stop) return first_stop - column;
  if (column < second_stop) return second_stop - column;
  return stop_distance - (column - second_stop) % stop_distance;
}

// Wraps round in a file of more than 2 GB.
void advance(KR_INPUT& input, std::int64_t characters) {
  input.position = static_cast<std::int32_t>(input.position + characters);
}

int next_character(KR_INPUT& input) {
  KR_READER& reader = *input.reader;
  if (reader.pushed_count > 0) {
    const int character = reader.pushed_back[--reader.pushed_count];
    // The position already moved when the tab itself was read, so its further blanks do not count.
    if (character == '\t') return ' ';
    advance(input, 1);
    return character;
  }
  if (reader.taken == reader.buffered && !refill(reader)) return end_of_input;
  const int character = reader.buffer[reader.taken++];
  advance(input, 1);
  if (character != '\t') return character;
  // The first blank is returned directly, so a tab of 7 blanks pushes back 6. Nothing is pushed
  // back at this point, so they fit.
  for (int blanks = blanks_for_tab(input.column); blanks > 1; --blanks) push_back(reader, '\t');
  return ' ';
}

}  // namespace

KR_INPUT* kr_open_input(KR_INPUT* current, std::string_view file_name, int caller_value) {
  if (current != nullptr && !is_input(current)) return nullptr;
  // Opened before anything is allocated, so a failure leaves nothing to free.
  dos::stream file = dos::open_stream(file_name, dos::stream_mode::read);
  if (!file) return nullptr;

  auto* input = zone_new<KR_INPUT>();
  input->file_name = file_name;
  input->reader = zone_new<KR_READER>();
  input->reader->file = std::move(file);
  input->reader->caller_value = caller_value;
  input->reader->below = current;
  if (current != nullptr) current->reader->above = input;
  return input;
}

KR_INPUT* kr_close_input(KR_INPUT* input) {
  if (!is_input(input)) return nullptr;
  KR_INPUT* above = input->reader->above;
  KR_INPUT* below = input->reader->below;
  // The input may be anywhere in the chain, so both neighbours are joined before it is freed.
  if (above != nullptr) above->reader->below = below;
  if (below != nullptr) below->reader->above = above;
  // The reader is reached through the input and so must go first.
  zone_delete(input->reader);
  zone_delete(input);
  return below;
}

int kr_getc(KR_INPUT* input) {
  if (!is_input(input)) return input_refused;
  return input->last_character = next_character(*input);
}

// The view ends before a tab, which needs expanding, or a line end. It is empty when the buffer is
// used up, even in mid-file, and kr_getc then refills it. It points into the buffer, so use it
// before the next refill.
std::string_view kr_plain_run(const KR_INPUT* input) {
  if (!is_input(input) || input->reader->pushed_count > 0) return {};
  const KR_READER& reader = *input->reader;
  const std::string_view ahead(reinterpret_cast<const char*>(reader.buffer.data()) + reader.taken,
                               reader.buffered - reader.taken);
  return ahead.substr(
      0, static_cast<std::size_t>(
             std::ranges::find_if(ahead, [](char c) { return c == '\t' || c == '\n'; }) -
             ahead.begin()));
}

// Meant for a count no longer than the run just seen. A count beyond the buffered bytes consumes
// nothing at all; tabs within the count are not looked for.
void kr_take_run(KR_INPUT* input, std::size_t count) {
  if (count == 0 || !is_input(input) || input->reader->pushed_count > 0 ||
      input->reader->buffered - input->reader->taken < count) {
    return;
  }
  KR_READER& reader = *input->reader;
  reader.taken += count;
  advance(*input, static_cast<std::int64_t>(count));
  // Leaves the same last character as reading the run one by one.
  input->last_character = reader.buffer[reader.taken - 1];
}

int kr_ungetc(int character, KR_INPUT* input) {
  if (!is_input(input) || !push_back(*input->reader, character)) return input_refused;
  // Balances the step forward that reading the character again will make.
  advance(*input, -1);
  return character;
}

bool kr_input_failed(const KR_INPUT* input) { return is_input(input) && input->reader->failed; }

// Goes back to just before the last character the mark had read, so that kr_getc delivers it
// again. A mark at position 10 seeks to offset 9, and the column steps back by one too. A mark
// with nothing read has no such character and is refused.
bool kr_reset_input(KR_INPUT* input, const KR_INPUT* mark) {
  if (!is_input(input) || mark == nullptr || mark->position < 1) return false;
  KR_READER& reader = *input->reader;
  if (std::fseek(reader.file.get(), mark->position - 1, SEEK_SET) != 0) return false;
  input->last_character = mark->last_character;
  input->line = mark->line;
  input->column = mark->column - 1;
  input->position = mark->position - 1;
  // What is buffered or pushed back belongs to the old place, and must be dropped for the next
  // read to come from the new one.
  reader.pushed_count = reader.buffered = reader.taken = 0;
  return true;
}

std::int32_t kr_input_position(const KR_INPUT* input) {
  return is_input(input) ? input->position : -1;
}

}  // namespace qrx
