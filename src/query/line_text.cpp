/*
 * Builds the text of outline lines and finds where in the source a line's object stands. A visible
 * line number is first turned into an item index, and `format_line_item` then joins the indent, a
 * head that must fit whole and a name that may be cut. `parts_of` chooses head and name by the
 * kind of item: label, placeholder, construct or other record. `format_position_label` and
 * `shown_label` belong together: the one puts a sort key before a label, the other takes it off
 * for display.
 */
#include "query/line_text.h"

#include <algorithm>

#include "query/display_types.h"
#include "query/key_decoding.h"
#include "query/visible_lines.h"
#include "repository/component_data.h"
#include "repository/component_keys.h"
#include "repository/component_model.h"
#include "repository/navigation.h"
#include "support/kr_format.h"
#include "support/kr_text.h"

namespace qrx {
namespace {

const auto& model = component_schema;

// Both markers are three characters wide, so that names line up whether or not a label is
// collapsed.
constexpr std::string_view no_marker = "   ";
constexpr std::string_view collapsed_marker = " + ";

// What follows a line's indent. Only the name may be cut.
struct line_parts {
  std::string head;
  std::string name;
};

std::string_view shown_label(std::string_view label) {
  // A leading blank is the sign of a sort key, since line numbers below 1,000,000 are padded to
  // seven places. "     12   8@CALL" is shown as "CALL". A label that starts with a blank but
  // holds no "@" is shown whole.
  if (!label.starts_with(' ')) return label;
  const std::optional<std::string_view> after_sort_key = text_after(label, '@');
  return after_sort_key ? text_before(*after_sort_key, '@') : label;
}

std::optional<line_parts> construct_parts(cs_handle* db, dbkey construct, std::string_view key) {
  constexpr std::size_t line_digits = 5;
  const std::optional<construct_data> data = read_construct(db, construct);
  if (!data) return std::nullopt;
  const std::string_view line = cut_at_first_blank(key);
  // `std::min` keeps the unsigned subtraction from wrapping round to a huge count. Line "12" gets
  // 5 - 2 = 3 zeros and shows as "00012"; a number of six digits gets none and is shown in full.
  const std::string zeros(line_digits - std::min(line.size(), line_digits), '0');
  return line_parts{formatted("%sLine %s%s  ", no_marker, zeros, line), data->text};
}

// For other types what follows the first blank only qualifies the name and is left out, so "AMOUNT
// 0 0 12" shows as "AMOUNT". In these three the blank may be part of the name itself.
bool key_may_hold_blanks(entity_type_handle type) {
  return type == model.Literal || type == model.Tag || type == model.ConditionCode;
}

std::optional<line_parts> object_parts(cs_handle* db, dbkey object) {
  const std::optional<cs_record> record = read_record(db, object);
  if (!record) return std::nullopt;
  if (record->type == model.Construct) return construct_parts(db, object, record->name);
  const std::string_view key = record->name;
  return line_parts{formatted("%s%s ", no_marker, strip_unqualified(record->type->name)),
                    std::string(key_may_hold_blanks(record->type) ? key : cut_at_first_blank(key))};
}

std::optional<line_parts> parts_of(cs_handle* db, const query_result& result, std::size_t index) {
  const result_line_item& item = result.items[index];
  if (item.kind == line_kind::label) {
    const bool open = has_visible_descendant(result, index);
    return line_parts{std::string(open ? no_marker : collapsed_marker),
                      std::string(shown_label(item.line.label))};
  }
  // Decided before the record is read, so a placeholder can be shown even when its object cannot
  // be read.
  if (!is_visible(item)) return line_parts{std::string(collapsed_marker) + "..."};
  return object_parts(db, item.line.object);
}

}  // namespace

std::optional<line_text> format_result_line(cs_handle* db, const query_result& result,
                                            std::int32_t visible_line, std::size_t size) {
  return format_line_item(db, result, find_visible_line_item(result, visible_line), size);
}

std::optional<line_text> format_line_item(cs_handle* db, const query_result& result,
                                          std::int32_t item, std::size_t size) {
  const result_line_item* found = item_at(result, item);
  if (db == nullptr || found == nullptr) return std::nullopt;
  const std::optional<line_parts> parts = parts_of(db, result, static_cast<std::size_t>(item));
  if (!parts) return std::nullopt;
  const auto head = std::string(static_cast<std::size_t>(found->line.indent), ' ') + parts->head;
  // The text may have `size` - 1 characters. With size 20 a head of 19 passes, though no room is
  // left for the name, and a head of 20 fails. Size 0 fails for any head.
  if (head.size() >= size) return std::nullopt;
  return line_text{cut_to_field(head + parts->name, size), found->line.state};
}

std::optional<record_description> get_line_type_and_key(cs_handle* db, const query_result& result,
                                                        std::int32_t visible_line,
                                                        std::size_t type_size,
                                                        std::size_t key_size) {
  const result_line_item* item = item_at(result, find_visible_line_item(result, visible_line));
  if (item == nullptr || item->kind != line_kind::object) return std::nullopt;
  return describe_record(db, item->line.object, type_size, key_size);
}

std::string format_position_label(std::int32_t line, std::int32_t column, std::string_view text) {
  // The padding makes text order equal number order: "      9" sorts before "     10", whereas
  // unpadded "10" would come before "9".
  return formatted("%7d %3d@%s", line, column, text);
}

std::optional<line_position> get_line_position(cs_handle* db, const query_result& result,
                                               std::int32_t item) {
  const result_line_item* found = item_at(result, item);
  if (found == nullptr) return std::nullopt;
  if (found->kind == line_kind::label) return line_position{};

  const dbkey object = found->line.object;
  const std::optional<std::string> file = source_file_of_object(db, object);
  if (!file) return std::nullopt;
  const entity_type_handle type = type_of(db, object);
  // Stays 0 for other types, and for a paragraph or section whose header is not found. The line
  // number of a construct that cannot be read is 1, which puts such an object at the start of its
  // file.
  dbkey construct = 0;
  if (type == model.Construct) construct = object;
  if (type == model.Section || type == model.Paragraph) construct = declaring_construct(db, object);
  return line_position{construct_line_number(db, construct), construct_column_number(db, construct),
                       *file};
}

}  // namespace qrx
