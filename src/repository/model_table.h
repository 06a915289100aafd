// A model as a table of its types, which defines them, opens them and fills their handles.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "engine/cs_dictionary.h"

namespace qrx {

struct model_row {
  std::string_view name;
  const cs_typedesc** handle = nullptr;

  // Of an entity type:
  std::int16_t link_slots = 0;
  name_index index = name_index::none;

  // Of a relation:
  std::string_view inverse_name;
  const cs_typedesc** inverse_handle = nullptr;
};

constexpr model_row entity_row(std::string_view name, entity_type_handle& handle,
                               std::int16_t link_slots, name_index index) {
  return {.name = name, .handle = &handle, .link_slots = link_slots, .index = index};
}

constexpr model_row relation_row(std::string_view name, relation_type_handle& handle,
                                 std::string_view inverse, relation_type_handle& inverse_handle) {
  return {
      .name = name, .handle = &handle, .inverse_name = inverse, .inverse_handle = &inverse_handle};
}

struct model_table {
  std::span<const model_row> rows;
  std::span<const std::string_view> optional_names;  // of the types that a database may lack
};

// Both set every handle, to null where they get no type of the row's kind. `define_model` tells
// whether every type could be defined, `open_model` whether all the types that are not optional
// are there.
bool define_model(cs_handle* db, const model_table& model);
bool open_model(cs_handle* db, const model_table& model);

}  // namespace qrx
