// The ordered container of the system: an AVL tree of text keys, compared bytewise, whose nodes are
// threaded in key order. Equal keys stay in the order of their insertion.
//
// An operation that fails gives null or false and leaves its reason in the module's error state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "platform/owner.h"
#include "support/kr_bytes.h"

namespace qrx {

struct KR_TNODE {
  const char* key;
  void* data;
  KR_TNODE* left;
  KR_TNODE* right;
  std::int8_t balance;  // height of the right subtree minus that of the left
  bool owned;           // the key and the data are copies that go with the node
  KR_TNODE* next;
  KR_TNODE* prior;
};

struct KR_TREE {
  KR_TNODE* root;
};

void kr_tdestroy(KR_TREE* tree);

using kr_tree = owner<KR_TREE, kr_tdestroy>;

kr_tree kr_tinit();

enum class duplicates { refused, allowed };

// Inserts copies of the key, which must not be empty, and of the data, if any. Data that is given
// but has no bytes cannot be copied: that fails without an error code.
KR_TNODE* kr_tstore(KR_TREE* tree, std::string_view key, byte_view data = {},
                    duplicates equal_keys = duplicates::refused);

// Insert the caller's own key and data, which must outlive the node.
KR_TNODE* kr_tinsert(KR_TREE* tree, const char* key, void* data);
KR_TNODE* kr_tinsert_dup(KR_TREE* tree, const char* key, void* data);

enum class find_condition { equal = 0, at_least = 1, above = 2, at_most = 3, below = 4 };

// Where the key is present several times, `equal`, `at_least` and `at_most` give its first node.
KR_TNODE* kr_tfind(const KR_TREE* tree, std::string_view key);
KR_TNODE* kr_tfind_cond(const KR_TREE* tree, std::string_view key, find_condition condition);

KR_TNODE* kr_tfirst(const KR_TREE* tree);
KR_TNODE* kr_tlast(const KR_TREE* tree);
KR_TNODE* kr_tnext(const KR_TNODE* node);
KR_TNODE* kr_tprior(const KR_TNODE* node);
std::size_t kr_tcount(const KR_TREE* tree);

// Other nodes keep their addresses.
bool kr_tdelete(KR_TREE* tree, KR_TNODE* node);

// A plain value, or a text, as the data of a node.
template <class T>
KR_TNODE* kr_tstore_value(KR_TREE* tree, std::string_view key, const T& value,
                          duplicates equal_keys = duplicates::refused) {
  static_assert(std::is_trivially_copyable_v<T>);
  // NOLINTNEXTLINE(bugprone-sizeof-expression): T may well be a pointer.
  const byte_view bytes(reinterpret_cast<const std::uint8_t*>(&value), sizeof(T));
  return kr_tstore(tree, key, bytes, equal_keys);
}

template <class T>
T& node_value(const KR_TNODE& node) {
  return *static_cast<T*>(node.data);
}

KR_TNODE* kr_tstore_text(KR_TREE* tree, std::string_view key, std::string_view text,
                         duplicates equal_keys = duplicates::refused);

inline std::string_view node_text(const KR_TNODE& node) {
  return static_cast<const char*>(node.data);
}

// `for (const KR_TNODE& node : nodes_of(tree))` visits a tree in key order; a null tree is empty.
struct node_range {
  struct iterator {
    KR_TNODE* node;
    KR_TNODE& operator*() const { return *node; }
    void operator++() { node = node->next; }
    bool operator==(const iterator&) const = default;
  };

  KR_TNODE* first;
  iterator begin() const { return {first}; }
  iterator end() const { return {nullptr}; }
};

node_range nodes_of(const KR_TREE* tree);

enum class tree_error : std::int16_t {
  none = 0,
  duplicate_key = 1,
  damaged = 3,
  not_found = 4,
  bad_argument = 5,
  no_tree = 6,
  out_of_memory = 7,
  next_of_null = 9,
  prior_of_null = 10,
  empty = 11,
  no_next = 12,
  no_prior = 13,
};

// The code and the text are those of the last operation; the count runs until it is cleared.
tree_error kr_terror_code();
std::string_view kr_terror_text();
std::int32_t kr_terror_count();
void kr_terror_clear();

// Zero-filled heap blocks, of which the module keeps a running total.
void* kr_tree_alloc(std::size_t size);
void kr_tree_free(void* block);

}  // namespace qrx
