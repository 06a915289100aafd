/*
 * Indexes a message file by number and fetches single messages from it when asked. `kr_msg_load`
 * reads the file once and keeps in `loaded` the path and, for each number, where the message
 * starts and how many lines it has. `read_message_lines` opens the file again and seeks to that
 * place, so the file must stay unchanged while it is loaded. `parse_message` then turns the raw
 * lines into number, severity and format.
 */
#include "loader/message_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <utility>

#include "loader/command_line.h"
#include "loader/messages.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

constexpr int highest_message_number = 1000;
// Indexing and reading back share this limit, so that both count lines alike.
constexpr std::size_t longest_line = 255;
constexpr std::string_view blanks = " \t";
constexpr std::string_view digits = "0123456789";

struct message_index_entry {
  long offset = 0;
  int lines = 0;  // 0 for a number that the file does not define
};

using message_index = std::vector<message_index_entry>;

// One file at a time; an empty index means that none is loaded.
struct {
  std::string path;
  message_index index;  // by number, up to the highest
} loaded;

std::optional<message_index> index_messages(std::FILE* file, std::string_view path) {
  // Place 0 always exists and takes the remarks, along with unnumbered lines before the first
  // number.
  message_index index(1);
  std::size_t current = 0;
  for (int line_number = 1;; ++line_number) {
    // Taken before the line is read, so that it points at the line's start.
    const long offset = std::ftell(file);
    const std::optional<std::string> line = dos::read_text_line(file, longest_line);
    if (!line) return index;
    const std::string_view text = trim_start(*line);
    // Blank lines are not counted, yet `read_message_lines` reads the counted number of lines
    // straight on. A blank line inside a message would therefore push its last line out of reach.
    if (text.empty()) continue;
    if (!is_digit(text.front())) {
      ++index[current].lines;
      continue;
    }
    const int number = leading_number(text);
    if (number > highest_message_number) {
      log_printf("%s(%d): message number %d is too big\n", {path, line_number, number});
      return std::nullopt;
    }
    current = static_cast<std::size_t>(number);
    // Numbers may come in any order, so the index never shrinks. With messages 1 and 5 alone,
    // places 2 to 4 stay at 0 lines, which marks them as undefined.
    index.resize(std::max(index.size(), current + 1));
    // Number 0 may be repeated, as it marks remarks.
    if (current > 0 && index[current].lines > 0) {
      log_printf("%s(%d): message %d is redefined\n", {path, line_number, number});
      return std::nullopt;
    }
    index[current] = {.offset = offset, .lines = 1};
  }
}

// Removes the run of these characters from the start of the text, and returns it.
std::string_view take_run(std::string_view& text, std::string_view characters) {
  // When the whole text belongs to the run, the search gives `npos` and `substr` takes everything.
  const std::string_view run = text.substr(0, text.find_first_not_of(characters));
  text.remove_prefix(run.size());
  return run;
}

bool take_character(std::string_view& text, char wanted) {
  if (!text.starts_with(wanted)) return false;
  text.remove_prefix(1);
  return true;
}

// Removes a line's margin, and returns how many blanks it asks to keep.
std::size_t take_margin(std::string_view& line) {
  // Plain indentation is lost here; only blanks after a leading dot count, so `.   A` returns 3
  // and leaves `A`.
  line = trim(line);
  return take_character(line, '.') ? take_run(line, blanks).size() : 0;
}

// Removes the marks at a line's end, and returns what leads on to the next line.
char take_line_end(std::string_view& line) {
  // A doubled backslash stands for one and does not join: `A\\` becomes `A\` with a line break.
  // This has to be tested before the single one, which also matches such a line.
  if (line.size() >= 2 && line[line.size() - 2] == '\\') {
    line.remove_suffix(1);
  } else if (line.ends_with('\\')) {
    // The blanks before the backslash go too, so that joined lines are parted by the one blank
    // returned.
    line = trim_end(line.substr(0, line.size() - 1), blanks);
    return ' ';
  }
  return '\n';
}

// Skips any remark before the bracket, and leaves `line` just after it: `any remark [5] The text`
// gives 5. Anything but digits and blanks inside the brackets gives nothing. A level above 32,767
// is lowered to that.
std::optional<severity> take_severity(std::string_view& line) {
  const std::optional<std::string_view> bracketed = text_after(line, '[');
  if (!bracketed) return std::nullopt;
  line = trim_start(*bracketed, blanks);
  const std::int32_t level = leading_number(take_run(line, digits));
  take_run(line, blanks);
  if (!take_character(line, ']')) return std::nullopt;
  return static_cast<severity>(
      std::min<std::int32_t>(level, std::numeric_limits<std::int16_t>::max()));
}

}  // namespace

bool kr_msg_load(std::string_view path) {
  // Cleared first, so a load that fails leaves no file loaded rather than the previous one.
  loaded = {};
  const dos::stream file = dos::open_stream(path, dos::stream_mode::read);
  if (!file) {
    log_printf("Error: cannot open file \"%s\".\n", {path});
    return false;
  }
  std::optional<message_index> index = index_messages(file.get(), path);
  if (!index) return false;
  loaded = {.path = std::string(path), .index = std::move(*index)};
  return true;
}

void kr_msg_unload(std::string_view name) {
  if (name.empty()) {
    // These messages are logged while the file is still loaded, if one is.
    kr_msg_log(message::no_message_file_name, severity::information);
  } else if (loaded.path.find(name) == std::string::npos) {
    kr_msg_log(message::message_file_not_loaded, severity::information, {name});
  } else {
    loaded = {};
  }
}

std::optional<std::string> load_program_messages(std::string_view program_path) {
  std::optional<std::string> directory = find_exe_directory(program_path);
  // The directory is returned even when the load fails.
  if (directory) kr_msg_load(*directory + std::string(message_file_name));
  return directory;
}

std::vector<std::string> read_message_lines(int number) {
  // Without a loaded file, or with one that holds remarks alone, the result is empty and nothing
  // is logged.
  if (loaded.index.size() <= 1) return {};
  const auto place = static_cast<std::size_t>(number);
  if (number < 1 || place >= loaded.index.size() || loaded.index[place].lines == 0) {
    log_printf("Error: message no %d not found in message file %s\n", {number, loaded.path});
    return {};
  }
  const dos::stream file = dos::open_stream(loaded.path, dos::stream_mode::read);
  if (!file) {
    log_printf("SYSTEM error:  cannot open message file \"%s\".\n", {loaded.path});
    return {};
  }
  const message_index_entry& entry = loaded.index[place];
  if (std::fseek(file.get(), entry.offset, SEEK_SET) != 0) {
    log_printf("SYSTEM error: cannot read message file \"%s\" correctly.\n", {loaded.path});
    return {};
  }
  std::vector<std::string> lines;
  while (std::ssize(lines) < entry.lines) {
    std::optional<std::string> line = dos::read_text_line(file.get(), longest_line);
    // If the file ends early, the lines read so far are returned.
    if (!line) break;
    lines.push_back(std::move(*line));
  }
  return lines;
}

// Needs at least one line. `62 any remark [5] The text \` followed by `.  more` gives number 62,
// level 5 and the format `The text`, a blank, two protected blanks and `more`.
std::optional<message_text> parse_message(const std::vector<std::string>& lines) {
  std::string_view first = trim_start(lines.front());
  const std::string_view number = take_run(first, digits);
  const std::optional<severity> level = take_severity(first);
  if (!level) return std::nullopt;

  message_text text{.number = std::string(number), .level = *level};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = i == 0 ? first : lines[i];
    // The margin goes first, because its trimming also removes blanks after a final backslash,
    // which `take_line_end` would otherwise not see as the end.
    const std::size_t margin = take_margin(line);
    const char line_end = take_line_end(line);
    if (i == 0) text.indent = margin;
    text.format.append(margin, protected_blank).append(line);
    // The last line's end is dropped, so the format does not finish with a line break or a joining
    // blank.
    if (i + 1 < lines.size()) text.format += line_end;
  }
  return text;
}

}  // namespace qrx
