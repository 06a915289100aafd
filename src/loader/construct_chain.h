// Records that wait in an order list until they are chained with `hasNext` in source order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/cs_types.h"
#include "loader/order_list.h"

namespace qrx {

// Keys that sort as lines and positions do.
std::string line_order_key(std::int32_t line);
std::string position_order_key(std::int32_t line, std::int32_t column);

bool put_record(order_list* list, std::string_view key, dbkey record);
dbkey record_of(const order_node& node);

// Chains `start`, the records that wait before the position, and `record`; then drops the list up
// to the position. False after a message.
bool chain_links_upto(cs_handle* db, order_list* list, dbkey start, dbkey record,
                      std::string_view position);

// Chains `start` and all the records that wait, drops them from the list, and returns the end of
// the chain.
dbkey chain_pending_links(cs_handle* db, order_list* list, dbkey start);

}  // namespace qrx
