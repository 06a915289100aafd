/*
 * Converts component records between structures and the byte layouts in which the database keeps
 * them. The encoders return complete record data, and the readers load a record into a zeroed
 * buffer before picking out the fields. `clear_storage_length` instead edits a stored record in
 * place, so that bytes unknown to the structures survive.
 */
#include "repository/component_data.h"

#include <algorithm>

#include "engine/cs_records.h"
#include "repository/navigation.h"

namespace qrx {
namespace {

namespace construct_at {
constexpr std::size_t start_offset = 0;
constexpr std::size_t end_offset = 4;
constexpr std::size_t level = 8;
constexpr std::size_t text = 10;
}  // namespace construct_at

namespace data_field_at {
constexpr std::size_t storage_offset = 0;
constexpr std::size_t storage_length = 2;
constexpr std::size_t level = 8;
}  // namespace data_field_at

// The terminating NUL is counted only when there is text: 2 characters take 10 + 3 + 2 = 15 bytes,
// and no text takes 10 + 0 + 2 = 12.
constexpr std::size_t construct_size(std::size_t text_length) {
  constexpr std::size_t padding = 2;
  return construct_at::text + (text_length > 0 ? text_length + 1 : 0) + padding;
}

}  // namespace

// Text beyond `max_construct_text` is cut off without an error.
std::vector<std::uint8_t> encode_construct(const construct_data& construct) {
  const std::size_t text_length = std::min(construct.text.size(), max_construct_text);
  std::vector<std::uint8_t> data(construct_size(text_length));
  store_le<std::int32_t>(data, construct_at::start_offset, construct.start_offset);
  store_le<std::int32_t>(data, construct_at::end_offset, construct.end_offset);
  store_le<std::int16_t>(data, construct_at::level, construct.level);
  // The span has room for the text and its NUL. For an empty text it is one byte long and lies in
  // the padding, still inside the 12 bytes.
  store_text(byte_span(data).subspan(construct_at::text, text_length + 1), construct.text);
  return data;
}

std::optional<construct_data> read_construct(cs_handle* db, dbkey construct) {
  // Sized for the longest text, 10 + 1000 + 2 = 1012 bytes. The zeros supply the fields that a
  // shorter record lacks.
  std::array<std::uint8_t, construct_size(max_construct_text)> data{};
  if (!read_record(db, construct, data)) return std::nullopt;
  return construct_data{
      .start_offset = load_le<std::int32_t>(data, construct_at::start_offset),
      .end_offset = load_le<std::int32_t>(data, construct_at::end_offset),
      .level = load_le<std::int16_t>(data, construct_at::level),
      .text = std::string(load_text(byte_view(data).subspan(construct_at::text)))};
}

// Bytes 4 to 7 and those from 10 on belong to no field of the structure and are written as zeros.
std::array<std::uint8_t, 28> encode_data_field(const data_field_data& field) {
  std::array<std::uint8_t, 28> data{};
  store_le<std::uint16_t>(data, data_field_at::storage_offset, field.storage_offset);
  store_le<std::uint16_t>(data, data_field_at::storage_length, field.storage_length);
  store_le<std::int16_t>(data, data_field_at::level, field.level);
  return data;
}

std::optional<data_field_data> read_data_field(cs_handle* db, dbkey field) {
  // Encoding an empty field is a short way to get a zeroed buffer of the right size.
  auto data = encode_data_field({});
  if (!read_record(db, field, data)) return std::nullopt;
  return data_field_data{
      .storage_offset = load_le<std::uint16_t>(data, data_field_at::storage_offset),
      .storage_length = load_le<std::uint16_t>(data, data_field_at::storage_length),
      .level = load_le<std::int16_t>(data, data_field_at::level)};
}

// The record is read whole, two bytes are cleared and all of it is written back. Going through
// `data_field_data` would lose the bytes it has no field for.
bool clear_storage_length(cs_handle* db, dbkey field) {
  const std::optional<cs_record> record = cs_findpos(db, field);
  if (!record) return false;
  // The minimum of 8 bytes makes room for the length at offset 2 even in a very short record; a
  // record of 3 bytes is written back with 8.
  std::vector<std::uint8_t> data(std::max(record->data_size, data_field_at::level));
  if (!cs_findposupd(db, field, data)) return false;
  store_le<std::uint16_t>(data, data_field_at::storage_length, 0);
  return cs_modify(db, field, data) != 0;
}

// The low byte comes first, so 258 is stored as 2, 1.
counter_data encode_counter(std::uint16_t count) {
  counter_data data{};
  store_le<std::uint16_t>(data, 0, count);
  return data;
}

std::uint16_t decode_counter(const counter_data& data) { return load_le<std::uint16_t>(data, 0); }

std::array<std::uint8_t, 4> encode_line_offset(std::int32_t offset) {
  std::array<std::uint8_t, 4> data{};
  store_le<std::int32_t>(data, 0, offset);
  return data;
}

// The array has a fixed 200 bytes and starts as zeros, so no stray bytes follow a short value.
symbol_data encode_symbol(std::string_view value) {
  symbol_data data{};
  store_text(data, value);
  return data;
}

std::string decode_symbol(const symbol_data& data) { return std::string(load_text(data)); }

}  // namespace qrx
