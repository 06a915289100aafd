// A short list of keys with data, in bytewise key order. It is made for keys that arrive almost
// sorted and are dropped from the front.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/owner.h"
#include "support/kr_bytes.h"
#include "support/kr_memory.h"

namespace qrx {

struct order_node {
  order_node* prior = nullptr;
  order_node* next = nullptr;
  std::string key;
  zone_vector<std::uint8_t> data;
};

// An unsorted list answers every put, find and cut with the message `order_list_unsorted`.
enum class ordering { unsorted, sorted };

struct order_list {
  order_node* head = nullptr;
  order_node* tail = nullptr;
  ordering order = ordering::sorted;
  std::optional<std::string> last_cut_key;
};

// False for null.
bool kr_order_destroy(order_list* list);

using owned_order_list = owner<order_list, kr_order_destroy>;

owned_order_list kr_order_new(ordering order = ordering::sorted);

// Inserts copies of the key and the data, or replaces the data of an equal key. Null, after a
// message, without a list or a key.
order_node* kr_order_put(order_list* list, std::string_view key, byte_view data);

// The routines below give null or false for a null list or node.
order_node* kr_order_find(const order_list* list, std::string_view key);

// Drops every node up to and including the key, which becomes the last cut key.
bool kr_order_cut(order_list* list, std::string_view key);

// Drops the nodes from one key to another, both included; a missing bound is that end of the list.
// The lower bound becomes the last cut key. False, and no change, for an empty list or range.
bool kr_order_cut_range(order_list* list, std::optional<std::string_view> from,
                        std::optional<std::string_view> to);

bool kr_order_is_last_cut(const order_list* list, std::string_view key);

order_node* kr_order_first(const order_list* list);
order_node* kr_order_last(const order_list* list);
order_node* kr_order_next(const order_node* node);
order_node* kr_order_prior(const order_node* node);

// Dumps the list to the console printer. False, after a message, when its ends are inconsistent.
bool kr_order_print(const order_list* list);

}  // namespace qrx
