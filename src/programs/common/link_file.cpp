/*
 * Makes the lines of a link file, appends them, and reads and parses them again. The parser walks
 * a view from the front of the content, picks a line reader by the first word and by whether a
 * header has been seen, and gives up on the whole file at the first line that does not fit. Its
 * records are views, so the content must outlive them.
 */
#include "programs/common/link_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "loader/messages.h"
#include "platform/dos/directory.h"
#include "platform/dos/file.h"
#include "platform/dos/paths.h"
#include "platform/dos/stream.h"
#include "repository/component_model.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

const auto& model = component_schema;

// Parsed records point at these entries. A link line whose relation is not listed here makes the
// whole file unreadable.
constexpr xtr_relation_entry link_relations[] = {
    {"isMemberOf", &model.hasMember},      {"isReferencedBy", &model.references},
    {"isModifiedBy", &model.modifies},     {"isDeclaredBy", &model.declares},
    {"isInstanceOf", &model.hasInstances}, {"isRecordOf", &model.hasRecord},
    {"hasValue", &model.isValueOf},        {"isIncludedBy", &model.includes},
};

constexpr std::string_view source_file_word = "SourceFile";
constexpr std::string_view data_field_word = "DataField";
constexpr std::size_t two_quotes = 2;

// Each of these takes its piece off the front of `rest`.

std::string_view take(std::string_view& rest, std::size_t length) {
  // A length beyond the end, npos included, is cut to what is left, so a missing separator yields
  // the whole rest.
  const std::string_view piece = rest.substr(0, length);
  rest.remove_prefix(piece.size());
  return piece;
}

std::string_view take_until(std::string_view& rest, char separator) {
  const std::string_view piece = take(rest, rest.find(separator));
  take(rest, 1);
  return piece;
}

// The length decides where the text ends, so quotes inside it do no harm. For 13"MOVE A TO B" it
// takes 13 characters, checks that the last is a quote and returns the 11 between.
std::optional<std::string_view> take_quoted_text(std::string_view& rest) {
  const std::int64_t length = whole_number(take(rest, rest.find('"'))).value_or(0);
  // Two is the length of an empty text with its quotes; a smaller number would make the
  // subtraction below wrap around.
  if (length < std::int64_t{two_quotes} || length > std::ssize(rest)) return std::nullopt;
  const std::string_view quoted = take(rest, static_cast<std::size_t>(length));
  if (!quoted.ends_with('"')) return std::nullopt;
  return quoted.substr(1, quoted.size() - two_quotes);
}

// Every line ends in a relation, a flag that nothing reads, and a dbkey.
struct line_end {
  std::string_view before;  // without the blank that follows it
  std::string_view relation;
  dbkey saved = 0;
};

std::optional<line_end> take_line_end(std::string_view& rest) {
  const std::string_view line = take_until(rest, '\n');
  std::vector<std::string_view> words = split_words(line, " \r");
  if (words.size() < 3) return std::nullopt;
  // A name may hold blanks, so the three words are counted from the end of the line.
  words.erase(words.begin(), words.end() - 3);
  const std::optional<std::int64_t> saved = whole_number(words[2]);
  // The words must be views into the line for this subtraction to hold. At offset 0 there is no
  // blank to drop before the relation, and the line is refused.
  const auto relation_at = static_cast<std::size_t>(words[0].data() - line.data());
  if (relation_at == 0 || !whole_number(words[1]) || !saved ||
      *saved < std::numeric_limits<std::int32_t>::min() ||
      *saved > std::numeric_limits<dbkey>::max()) {
    return std::nullopt;
  }
  // The tag was written as a signed 32-bit number, so negative values pass the check above and the
  // cast turns them back into a dbkey.
  return line_end{line.substr(0, relation_at - 1), words[0], static_cast<dbkey>(*saved)};
}

std::optional<xtr_record> take_construct_line(std::string_view type_word, std::string_view& rest) {
  const std::optional<std::string_view> text = take_quoted_text(rest);
  const std::optional<line_end> end = take_line_end(rest);
  // Nothing but one blank may stand between the closing quote and the last three words.
  if (!text || !end || !end->before.empty()) return std::nullopt;
  // The dbkey alone tells the two forms apart, so a collection written with tag 0 would come back
  // as an anchor.
  const xtr_form form = end->saved != 0 ? xtr_form::collection : xtr_form::anchor;
  return xtr_record{.form = form, .type_word = type_word, .text = *text, .saved = end->saved};
}

std::optional<xtr_record> take_named_line(std::string_view class_word, std::string_view& rest) {
  const bool is_file = class_word == source_file_word;
  const std::optional<line_end> end = take_line_end(rest);
  if (!end || end->before.empty() || (!is_file && class_word != data_field_word)) {
    return std::nullopt;
  }
  // A line without a dbkey links to nothing; it can only be a header, and only for a source file.
  if (end->saved == 0) {
    if (!is_file) return std::nullopt;
    return xtr_record{.form = xtr_form::header, .type_word = class_word, .text = end->before};
  }
  const auto* relation =
      std::ranges::find(link_relations, end->relation, &xtr_relation_entry::name);
  if (relation == std::end(link_relations)) return std::nullopt;
  const xtr_form form = is_file ? xtr_form::source_file_link : xtr_form::data_field_link;
  return xtr_record{form, class_word, end->before, relation, end->saved};
}

}  // namespace

std::string work_file_path(std::string_view directory, std::string_view source_file,
                           std::string_view extension) {
  return dos::join_path(directory, formatted("%s.%s", dos::stem(source_file), extension));
}

std::string header_line(std::string_view source_file) {
  return formatted("SourceFile %s 0 0 0\r\n", source_file);
}

std::string anchor_line(std::string_view type_word, std::string_view text) {
  // The length counts the quotes: the 10 characters of 01 WS-REC. are written as 12.
  return formatted("%s %d\"%s\" 0 0 0\r\n", type_word, text.size() + two_quotes, text);
}

std::string collection_line(std::string_view type_word, std::string_view text, dbkey tag) {
  return formatted("%s %d\"%s\" %s  1 %ld\r\n", type_word, text.size() + two_quotes, text,
                   "isCollectedBy", static_cast<std::int32_t>(tag));
}

std::optional<std::vector<xtr_record>> parse_link_file(std::string_view content) {
  std::vector<xtr_record> records;
  bool in_block = false;
  for (auto rest = trim_start(content); !rest.empty(); rest = trim_start(rest)) {
    const std::string_view word = take_until(rest, ' ');
    // After the first header each word but SourceFile is taken for a construct, even DataField.
    // Before it, only the two link words and a header are accepted.
    const bool names_construct = in_block && word != source_file_word;
    const std::optional<xtr_record> record =
        names_construct ? take_construct_line(word, rest) : take_named_line(word, rest);
    // A line without a blank lets the word run on into the next line; the line feed in it gives
    // that away.
    if (!record || word.find('\n') != std::string_view::npos) return std::nullopt;
    // Data field links need no such test, since inside a block their word is read as a construct.
    if (in_block && record->form == xtr_form::source_file_link) return std::nullopt;
    in_block = in_block || record->form == xtr_form::header;
    records.push_back(*record);
  }
  return records;
}

// Not through a stream: half a line, left by a full disk, would spoil every block after it.
bool append_to_link_file(std::string_view path, std::string_view lines) {
  const bool is_new = !dos::is_file(path);
  dos::owned_file file = is_new ? dos::create_file(path) : dos::open_file(path);
  if (!file) {
    kr_msg_log(message::cannot_open_file, severity::warning, {path});
    return false;
  }
  const std::optional<std::int64_t> end = dos::file_length(*file);
  // Success is reported only after the commit, not once the write alone has gone through.
  if (end && dos::write_at(*file, *end, bytes_of(lines)) && dos::commit_file(*file)) return true;
  // The file is closed before it is removed, and removed only if this call created it.
  file.reset();
  if (is_new) dos::remove_file(path);
  kr_msg_log(message::cannot_write_link_file, severity::error, {path});
  return false;
}

std::optional<std::string> read_link_file(std::string_view path) {
  const dos::stream file = dos::open_stream(path, dos::stream_mode::read);
  if (!file) {
    kr_msg_log(message::cannot_open_file, severity::warning, {path});
    return std::nullopt;
  }
  std::string content;
  std::array<char, BUFSIZ> piece{};
  // A length of 0 means the end of the file or an error; ferror tells which after the loop, so a
  // partial content is not returned as whole.
  while (const std::size_t length = std::fread(piece.data(), 1, piece.size(), file.get())) {
    content.append(piece.data(), length);
  }
  if (std::ferror(file.get()) == 0) return content;
  kr_msg_log(message::cannot_read_file, severity::error, {path});
  return std::nullopt;
}

}  // namespace qrx
