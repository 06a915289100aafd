#include "loader/construct_chain.h"

#include <array>

#include "loader/checked_operations.h"
#include "repository/component_model.h"

namespace qrx {
namespace {

// Moves the end of a chain on to the record.
bool extend_chain(cs_handle* db, dbkey& end, dbkey record, locator where = here()) {
  if (!relate_checked(db, component_schema.hasNext, end, record, severity::error, where)) {
    return false;
  }
  end = record;
  return true;
}

}  // namespace

std::string line_order_key(std::int32_t line) { return formatted("%010ld", line); }

std::string position_order_key(std::int32_t line, std::int32_t column) {
  return formatted("%010ld%03d", line, column);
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
    extend_chain(db, end, record_of(*node));
  }
  if (!extend_chain(db, end, record)) return false;
  kr_order_cut(list, position);
  return true;
}

dbkey chain_pending_links(cs_handle* db, order_list* list, dbkey start) {
  if (run_is_stopped()) return 0;
  dbkey end = start;
  for (const order_node* node = kr_order_first(list); node != nullptr; node = node->next) {
    extend_chain(db, end, record_of(*node));
  }
  if (const order_node* last = kr_order_last(list)) kr_order_cut(list, last->key);
  return end;
}

}  // namespace qrx
