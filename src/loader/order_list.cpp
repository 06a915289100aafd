/*
 * Keeps keys with their data in a doubly linked list in ascending key order. Insertion searches
 * from the tail and cutting works from the front, so nearly sorted arrivals and early removals
 * touch few nodes. Two helpers do all linking and unlinking, and they keep head, tail and both
 * directions in step. Searching and cutting stop at the first larger key, so they first check that
 * the list is marked as sorted. Cuts also record a key in the list, which can be asked for later.
 */
#include "loader/order_list.h"

#include "loader/messages.h"

namespace qrx {
namespace {

bool check_sorted(const order_list& list, locator where = here()) {
  if (list.order == ordering::sorted) return true;
  kr_msg_log(message::order_list_unsorted, severity::information, {where});
  return false;
}

// A null `prior` puts the new node at the head.
order_node* insert_after(order_list& list, order_node* prior, std::string_view key) {
  // These references are the two links that must point to the new node: its neighbours' links or,
  // at an end, the list's head or tail. In an empty list they are head and tail themselves. The
  // node has to be built before they are overwritten, because it takes its successor from
  // `forward`.
  order_node*& forward = prior != nullptr ? prior->next : list.head;
  order_node*& backward = forward != nullptr ? forward->prior : list.tail;
  auto* node = zone_new<order_node>(prior, forward, std::string(key));
  forward = backward = node;
  return node;
}

// Returns the node that followed.
order_node* erase(order_list& list, order_node* node) {
  // Read before the node is freed, so that a caller can go on from the result.
  order_node* next = node->next;
  (node->prior != nullptr ? node->prior->next : list.head) = next;
  (next != nullptr ? next->prior : list.tail) = node->prior;
  zone_delete(node);
  return next;
}

// Null when every key is smaller. The early stop is right only in a sorted list.
order_node* first_at_least(const order_list& list, std::string_view key) {
  order_node* node = list.head;
  while (node != nullptr && node->key < key) node = node->next;
  return node;
}

// The key must not be that of a node.
void erase_upto(order_list& list, order_node* node, std::string_view last_key) {
  while (node != nullptr && node->key <= last_key) node = erase(list, node);
}

bool check_end(const order_node* offender, message fault, locator where = here()) {
  if (offender != nullptr) kr_msg_log(fault, severity::information, {offender->key, where});
  return offender == nullptr;
}

void print_nodes(const order_node* node, order_node* order_node::*step) {
  for (int count = 1; node != nullptr; node = node->*step, ++count) {
    print_console("%d\tkey is \"%s\", data is \"%s\"\n", {count, node->key, load_text(node->data)});
  }
}

}  // namespace

owned_order_list kr_order_new(ordering order) {
  return owned_order_list(zone_new<order_list>(order_list{.order = order}));
}

// Also the deleter of `owned_order_list`, so a list held by an owner must not be destroyed by hand
// as well. The nodes go first, since only the list leads to them.
bool kr_order_destroy(order_list* list) {
  if (list == nullptr) return false;
  while (list->head != nullptr) erase(*list, list->head);
  zone_delete(list);
  return true;
}

order_node* kr_order_put(order_list* list, std::string_view key, byte_view data) {
  if (list == nullptr || key.empty()) {
    kr_msg_log(message::order_key_missing, severity::error, {here()});
    return nullptr;
  }
  if (!check_sorted(*list)) return nullptr;
  // Stops at the last node whose key is not larger. With keys A, C, E, putting D passes E and
  // inserts after C; putting C finds the equal node and replaces its data; a key below A runs off
  // the front and becomes the head.
  order_node* node = list->tail;
  while (node != nullptr && node->key > key) node = node->prior;
  if (node == nullptr || node->key != key) node = insert_after(*list, node, key);
  node->data = zone_vector<std::uint8_t>(data.begin(), data.end());
  return node;
}

order_node* kr_order_find(const order_list* list, std::string_view key) {
  if (list == nullptr) return nullptr;
  if (!check_sorted(*list)) return list->head;
  order_node* node = first_at_least(*list, key);
  return node != nullptr && node->key == key ? node : nullptr;
}

bool kr_order_cut(order_list* list, std::string_view key) {
  if (list == nullptr) return false;
  // The key is copied before the old value is replaced and before nodes are freed, so it may be a
  // view of either. It is recorded even when no node is dropped.
  const std::string& last_key = list->last_cut_key.emplace(std::string(key));
  if (check_sorted(*list)) erase_upto(*list, list->head, last_key);
  return true;
}

bool kr_order_cut_range(order_list* list, std::optional<std::string_view> from,
                        std::optional<std::string_view> to) {
  if (list == nullptr || list->head == nullptr) return false;
  // Copies, because the bounds may be keys of nodes that are about to be freed. With keys A, C, E,
  // the range B to D drops C and records B.
  const std::string first_key(from.value_or(list->head->key));
  const std::string last_key(to.value_or(list->tail->key));
  // A missing bound can cause this too: from F with no upper bound, in a list that ends at E,
  // gives F to E and changes nothing.
  if (first_key > last_key) return false;
  list->last_cut_key = first_key;
  if (check_sorted(*list)) erase_upto(*list, first_at_least(*list, first_key), last_key);
  return true;
}

bool kr_order_is_last_cut(const order_list* list, std::string_view key) {
  // Before the first cut there is no stored key, and the answer is false even for an empty key.
  return list != nullptr && list->last_cut_key == key;
}

order_node* kr_order_first(const order_list* list) { return list ? list->head : nullptr; }
order_node* kr_order_last(const order_list* list) { return list ? list->tail : nullptr; }
order_node* kr_order_next(const order_node* node) { return node ? node->next : nullptr; }
order_node* kr_order_prior(const order_node* node) { return node ? node->prior : nullptr; }

bool kr_order_print(const order_list* list) {
  if (list == nullptr) {
    print_console("order list is null\n");
    return false;
  }
  if (list->head == nullptr) {
    print_console("empty order list\n");
    return check_end(list->tail, message::order_tail_without_head);
  }
  // Both ends are checked before either walk starts, so nothing is dumped when one of them has a
  // neighbour beyond it.
  if (!check_end(list->head->prior, message::order_head_with_prior) ||
      !check_end(kr_order_next(list->tail), message::order_tail_with_next)) {
    return false;
  }
  print_console("===================\n");
  // The same nodes are printed in both directions, each count starting at 1, so a break in one
  // chain of links shows as a difference between the two halves.
  print_nodes(list->head, &order_node::next);
  print_console("---------------\n");
  print_nodes(list->tail, &order_node::prior);
  return true;
}

}  // namespace qrx
