// What a query answers with: an outline, as a list of lines that each have an indent and a display
// state.
//
// An *item index* counts all the lines from 0. A *visible line number* counts, from 0, those that a
// user sees: the visible lines, and the placeholders that stand for runs of hidden ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/cs_types.h"
#include "platform/owner.h"
#include "support/kr_memory.h"

namespace qrx {

inline constexpr std::size_t max_outline_lines = 65535;

// The columns from one level of an outline to the next.
inline constexpr std::int32_t indent_step = 3;

enum class line_state : char {
  unset = '\0',  // until `set_initial_line_states`; counts as hidden
  hidden = '0',
  hidden_marked = '1',
  visible = '2',
  visible_marked = '3',
};

enum class line_kind : std::int16_t { label = 0, object = 1 };

struct result_line {
  std::int32_t indent = 0;
  dbkey object = 0;   // of an object line
  std::string label;  // of a label line
  line_state state = line_state::unset;
};

struct result_line_item {
  line_kind kind = line_kind::label;
  result_line line;
};

struct query_result {
  zone_vector<result_line_item> items;

  // The item index of each visible line number. Kept up by the operations that show and hide lines.
  zone_vector<std::int32_t> visible_items;

  // What was asked for. Each query says which of them it sets.
  std::string class_label;
  std::string key;
  std::string extra_text;

  // Ascending item indexes; see `collect_alias_lines`.
  zone_vector<std::int32_t> alias_lines;
};

inline bool free_query_result(query_result* result) {
  const bool given = result != nullptr;
  zone_delete(result);
  return given;
}

using owned_result = owner<query_result, free_query_result>;

inline owned_result make_query_result() { return owned_result(zone_new<query_result>()); }

inline std::int32_t line_count(const query_result& result) {
  return static_cast<std::int32_t>(result.items.size());
}

inline std::int32_t visible_count(const query_result& result) {
  return static_cast<std::int32_t>(result.visible_items.size());
}

// Null when there is no such item.
inline const result_line_item* item_at(const query_result& result, std::int32_t index) {
  if (index < 0 || index >= line_count(result)) return nullptr;
  return &result.items[static_cast<std::size_t>(index)];
}

inline bool is_visible(const result_line_item& item) {
  return item.line.state == line_state::visible || item.line.state == line_state::visible_marked;
}

}  // namespace qrx
