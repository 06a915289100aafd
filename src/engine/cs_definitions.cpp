/*
 * Translates definition records between their stored bytes and `cs_entitydef` or `cs_reldef`,
 * finds them by name, and reads or changes the index root. The loaders and the `definition_data`
 * overloads share one set of offsets, so both directions change together. The root functions work
 * on the raw bytes of the record instead, which leaves its other fields untouched.
 */
#include "engine/cs_definitions.h"

#include <algorithm>
#include <array>

#include "engine/cs_lookup.h"
#include "engine/cs_record_parts.h"
#include "engine/cs_trace.h"
#include "engine/cs_updates.h"

namespace qrx {
namespace {

namespace field {
constexpr cs_field<std::int16_t> indexed{0};
constexpr cs_field<std::int16_t> id{2};
constexpr cs_field<std::int16_t> link_slots{4};
constexpr cs_field<std::uint32_t> bucket_count{12};
constexpr cs_field<dbkey> index_root{16};
// Shares offset 0 with `indexed` because it belongs to the other layout; the record type tells
// which one applies.
constexpr cs_field<std::int16_t> code{0};
}  // namespace field

constexpr std::size_t entity_data_size = 24;
constexpr std::size_t inverse_name_offset = 2;

using entity_data = std::array<std::uint8_t, entity_data_size>;

// `data_size` is the record's full size and can exceed the buffer, so comparing the two also
// refuses a record that is too long.
bool read_entity_data(cs_handle* db, const record_part& first, entity_data& data) {
  const auto contents = cs_getrec(db, first, data);
  if (!contents) return false;
  return (first.header.type == entity_definition_type && contents->data_size == data.size()) ||
         damaged();
}

}  // namespace

// The size is tested first, since the field reads after it rely on having 24 bytes.
std::optional<cs_entitydef> load_entity_definition(byte_view data) {
  if (data.size() != entity_data_size || load_field(data, field::id) < first_user_type ||
      load_field(data, field::link_slots) < 0) {
    return damaged(std::nullopt);
  }
  return cs_entitydef{.indexed = load_field(data, field::indexed) != 0,
                      .id = load_field(data, field::id),
                      .link_slots = load_field(data, field::link_slots),
                      .bucket_count = load_field(data, field::bucket_count),
                      .index_root = load_field(data, field::index_root)};
}

// Needs at least one byte after the code, which also makes `data.back()` valid. The inverse name
// must not be empty and the last byte must be its NUL: `owner` takes 2 + 5 + 1 = 8 bytes.
std::optional<cs_reldef> load_relation_definition(byte_view data) {
  if (data.size() <= inverse_name_offset) return damaged(std::nullopt);
  cs_reldef definition{load_field(data, field::code),
                       std::string(load_text(data.subspan(inverse_name_offset)))};
  if (definition.code < first_user_type || definition.inverse.empty() || data.back() != 0) {
    return damaged(std::nullopt);
  }
  return definition;
}

std::vector<std::uint8_t> definition_data(const cs_entitydef& definition) {
  // The vector starts zeroed, so bytes 6 to 11 and 20 to 23, which no field covers, are stored as
  // zero.
  std::vector<std::uint8_t> data(entity_data_size);
  store_field(data, field::indexed, definition.indexed ? 1 : 0);
  store_field(data, field::id, definition.id);
  store_field(data, field::link_slots, definition.link_slots);
  store_field(data, field::bucket_count, definition.bucket_count);
  store_field(data, field::index_root, definition.index_root);
  return data;
}

std::vector<std::uint8_t> definition_data(const cs_reldef& definition) {
  std::vector<std::uint8_t> data(inverse_name_offset + definition.inverse.size() + 1);
  store_field(data, field::code, definition.code);
  store_text(byte_span(data).subspan(inverse_name_offset), definition.inverse);
  return data;
}

dbkey find_definition(cs_handle* db, std::string_view name) {
  if (const auto found = cs_lookup(db, {name, entity_definition_type, relation_definition_type})) {
    cs_iocnt(traced::find, name, found->key);
    return found->key;
  }
  // This second lookup accepts any record type and serves only to choose the error. It is made
  // when the first one found nothing without failing.
  const bool is_user_name = cs_status == cs_code::ok && cs_lookup(db, {name});
  return fail<dbkey>(is_user_name ? cs_code::not_a_definition : cs_code::not_found);
}

std::optional<dbkey> cs_btgetroot(cs_handle* db, dbkey definition) {
  const auto first = cs_getslot(db, definition);
  if (!first) return std::nullopt;
  // A relation type is answered from its first part, without reading its data.
  if (first->header.type != entity_definition_type) return 0;
  entity_data data{};
  if (!read_entity_data(db, *first, data)) return std::nullopt;
  return load_field(data, field::index_root);
}

// Under the writer lock the descriptor can be relied on because `cs_btsetroot` changes it along
// with the record.
std::optional<dbkey> current_index_root(cs_handle* db, const cs_typedesc* type) {
  if (db->has_writer_lock) return type->index_root;
  return cs_btgetroot(db, type->definition);
}

// The record is read and checked first, so one that cannot be read leaves the descriptor as it
// was. Of the 24 bytes only the root's four are replaced, and the rest go back as they were read.
bool cs_btsetroot(cs_handle* db, const cs_typedesc* type, dbkey root) {
  const auto first = cs_readrec(db, type->definition);
  entity_data data{};
  if (!first || !read_entity_data(db, first->part, data)) return false;
  store_field(data, field::index_root, root);
  type_for_update(db, type).index_root = root;
  return rewrite_data(db, *first, data);
}

}  // namespace qrx
