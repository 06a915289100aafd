/*
 * Keeps records in an order list until their turn comes, then links each to the next with
 * `hasNext`. The keys are padded with zeros, so that the order of their text is the order in the
 * source. A node's data is the record's `dbkey`, which `put_record` writes and `record_of` reads
 * in the same byte order. The two chaining functions walk the list first and cut it afterwards.
 */
#include "loader/construct_chain.h"

#include <array>
#include <charconv>

#include "loader/checked_operations.h"
#include "repository/component_model.h"

namespace qrx {
namespace {

// Moves the end of a chain on to the record.
bool extend_chain(cs_handle* db, dbkey& end, dbkey record, locator where = here()) {
  if (!relate_checked(db, component_schema.hasNext, end, record, severity::error, where)) {
    return false;
  }
  // The end moves only after a link that succeeded. When a record cannot be linked, the next one
  // is hung from the last that was, and the chain goes on without it.
  end = record;
  return true;
}

constexpr std::size_t line_digits = 10;
constexpr std::size_t column_digits = 3;

// The number in at least `width` characters, as "%0*d" writes it. The keys of every line and
// construct of a load are made with it, which `formatted` would make slower.
void append_padded(std::string& text, std::int32_t number, std::size_t width) {
  // The longest 32-bit number, with its sign, has 11 characters, so the conversion always fits.
  std::array<char, 16> digits{};
  const auto end = std::to_chars(digits.begin(), digits.end(), number).ptr;
  std::string_view written(digits.begin(), end);
  // The sign goes before the zeros and counts in the width: -5 in three characters is "-05".
  if (written.starts_with('-')) {
    text += '-';
    written.remove_prefix(1);
    width = width > 0 ? width - 1 : 0;
  }
  if (written.size() < width) text.append(width - written.size(), '0');
  text.append(written);
}

}  // namespace

std::string line_order_key(std::int32_t line) {
  std::string key;
  append_padded(key, line, line_digits);
  return key;
}

std::string position_order_key(std::int32_t line, std::int32_t column) {
  std::string key;
  append_padded(key, line, line_digits);
  append_padded(key, column, column_digits);
  return key;
}

bool put_record(order_list* list, std::string_view key, dbkey record) {
  std::array<std::uint8_t, sizeof(dbkey)> data{};
  store_le<dbkey>(data, 0, record);
  return kr_order_put(list, key, data) != nullptr;
}

dbkey record_of(const order_node& node) { return load_le<dbkey>(node.data, 0); }

bool chain_links_upto(cs_handle* db, order_list* list, dbkey start, dbkey record,
                      std::string_view position) {
  if (run_is_stopped()) return false;
  dbkey end = start;
  for (const order_node* node = kr_order_first(list); node != nullptr && node->key < position;
       node = node->next) {
    // A link that fails here has been reported and does not stop the walk; only the link to
    // `record` decides the result.
    extend_chain(db, end, record_of(*node));
  }
  if (!extend_chain(db, end, record)) return false;
  kr_order_cut(list, position);
  return true;
}

dbkey chain_pending_links(cs_handle* db, order_list* list, dbkey start) {
  // A stopped run gives 0, not `start`, and leaves the list as it is.
  if (run_is_stopped()) return 0;
  dbkey end = start;
  for (const order_node* node = kr_order_first(list); node != nullptr; node = node->next) {
    extend_chain(db, end, record_of(*node));
  }
  // Cutting at the last key empties the list. An empty list has no last node, and `start` comes
  // back as the end.
  if (const order_node* last = kr_order_last(list)) kr_order_cut(list, last->key);
  return end;
}

}  // namespace qrx
