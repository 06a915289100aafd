// The data of component records.
//
//   Construct    0 i32 start offset   4 i32 end offset   8 i16 level   10 text, NUL, two zeros
//                (an expanded instance has no text and is 12 bytes long)
//   DataField    0 u16 storage offset   2 u16 storage length   8 i16 level number   (28 bytes)
//   SourceFile   0 u16 line count
//   LastCode     0 i16 the last code given
//   LineNo       0 i32 offset of the line's first character
//   Symbol       0 the value as text (200 bytes)
//
// Offsets into a source file count from 0. A record that is too short reads as zeros.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cs_types.h"

namespace qrx {

inline constexpr std::size_t max_construct_text = 999;

struct construct_data {
  std::int32_t start_offset = 0;
  std::int32_t end_offset = 0;
  std::int16_t level = 0;  // how deeply the statement is nested
  std::string text;        // stored up to `max_construct_text`
};

std::vector<std::uint8_t> encode_construct(const construct_data& construct);
std::optional<construct_data> read_construct(cs_handle* db, dbkey construct);

struct data_field_data {
  std::uint16_t storage_offset = 0;
  std::uint16_t storage_length = 0;
  std::int16_t level = 0;
};

std::array<std::uint8_t, 28> encode_data_field(const data_field_data& field);
std::optional<data_field_data> read_data_field(cs_handle* db, dbkey field);

// Sets the storage length to 0 and keeps the rest of the data.
bool clear_storage_length(cs_handle* db, dbkey field);

// The data of a `SourceFile` or a `LastCode`.
using counter_data = std::array<std::uint8_t, 2>;
counter_data encode_counter(std::uint16_t count);
std::uint16_t decode_counter(const counter_data& data);

std::array<std::uint8_t, 4> encode_line_offset(std::int32_t offset);

using symbol_data = std::array<std::uint8_t, 200>;
symbol_data encode_symbol(std::string_view value);
std::string decode_symbol(const symbol_data& data);

}  // namespace qrx
