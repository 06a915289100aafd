/*
 * Stores, finds and deletes nodes by key in a balanced tree whose nodes are also threaded in key
 * order. Apart from `nodes_of`, the public operations go through `begin_operation` before they
 * report anything with `fail`. Insertion and search share one descent to an empty place below a
 * node: insertion attaches the new node there, while search picks the equal node met on the way or
 * the one beside the place. Walking, counting and destroying follow the thread and need no
 * descent.
 */
#include "support/kr_tree.h"

#include <cstring>
#include <optional>

#include "support/kr_memory.h"
#include "support/kr_text.h"
#include "support/kr_tree_shape.h"
#include "support/kr_tree_state.h"

namespace qrx {

using namespace tree_shape;
using namespace tree_state;

namespace {

bool begin_on(const KR_TREE* tree) {
  begin_operation();
  if (tree == nullptr) fail(tree_error::no_tree, "Tree not initialized");
  return tree != nullptr;
}

bool is_key(std::string_view key) {
  if (key.empty()) fail(tree_error::bad_argument, "Invalid argument for key");
  return !key.empty();
}

bool has_nodes(const KR_TREE& tree) {
  if (tree.root == nullptr) fail(tree_error::empty, "No records in tree");
  return tree.root != nullptr;
}

// A node's key ends at its first NUL, and so must any key that is compared with it.
std::string_view as_key(std::string_view text) { return text_before(text, '\0'); }

// Negative when the key sorts before the node's. A key that is only the beginning of the node's
// key comes first: "ab" against "abc" agrees for two characters, then finds 'c' instead of the NUL
// and gives -1. The key must hold no NUL, or `strncmp` could stop early and the index could lie
// past the end of the node's key.
int compare(std::string_view key, const KR_TNODE* node) {
  const int order = std::strncmp(key.data(), node->key, key.size());
  return order != 0 || node->key[key.size()] == '\0' ? order : -1;
}

// The empty place where a descent ends, and the last node with an equal key on the way there.
struct descent {
  KR_TNODE* parent = nullptr;
  side which = left;
  KR_TNODE* equal = nullptr;

  // The parent is itself the neighbour on one side of the empty place: left of a parent, the next
  // node is that parent and the prior one is the parent's own neighbour. The parent is null for an
  // empty tree, so the finders call `has_nodes` first.
  KR_TNODE* beside(side towards) const {
    return towards == which ? neighbour(parent, towards) : parent;
  }
};

// Ends on the given side of all the nodes that have the key.
descent descend(const KR_TREE& tree, std::string_view key, side of_equals) {
  descent end;
  for (KR_TNODE* node = tree.root; node != nullptr; node = child(node, end.which)) {
    const int order = compare(key, node);
    // The descent goes on past an equal node, so the last one met is the first in key order when
    // `of_equals` is left, and the last when it is right.
    if (order == 0) end.equal = node;
    end.parent = node;
    end.which = order < 0 ? left : order > 0 ? right : of_equals;
  }
  return end;
}

// With the keys a, b, b, d, a search for b gives the first b for `equal`, `at_least` and
// `at_most`, d for `above` and a for `below`. A search for c meets no equal node: `at_least` and
// `above` give d, `at_most` and `below` the second b.
KR_TNODE* search(const KR_TREE& tree, std::string_view key, find_condition condition) {
  using enum find_condition;
  const descent end = descend(tree, key, condition == above ? right : left);
  if (condition == at_least || condition == above) return end.beside(right);
  if (condition == below || (condition == at_most && end.equal == nullptr)) return end.beside(left);
  return end.equal;
}

// A new node, as yet without key and data, in the key's place.
KR_TNODE* add_node(KR_TREE& tree, std::string_view key, duplicates equal_keys) {
  // Going right at equal keys places the new node after all of them, which keeps the order of
  // insertion.
  const descent end = descend(tree, key, right);
  if (end.equal != nullptr && equal_keys == duplicates::refused) {
    return fail(tree_error::duplicate_key, "Cannot insert duplicate %s", key);
  }
  auto* node = zone_new<KR_TNODE>();
  attach(tree, end.parent, end.which, node);
  return node;
}

KR_TNODE* insert(KR_TREE* tree, const char* key, void* data, duplicates equal_keys) {
  // A null key becomes an empty one, which `is_key` refuses.
  const std::string_view text = key != nullptr ? key : "";
  if (!begin_on(tree) || !is_key(text)) return nullptr;
  KR_TNODE* node = add_node(*tree, text, equal_keys);
  if (node != nullptr) {
    node->key = key;
    node->data = data;
  }
  return node;
}

// Only nodes from `kr_tstore` and `kr_tstore_text` are owned; the key and data of the others
// belong to the caller.
void free_node(KR_TNODE* node) {
  if (node->owned) {
    kr_freemem(const_cast<char*>(node->key));
    if (node->data != nullptr) kr_freemem(node->data);
  }
  zone_delete(node);
}

// What stands in the way of deleting the node, as the format of an error text.
std::optional<std::string_view> damage_around(const KR_TREE& tree, KR_TNODE* node) {
  // In a sound tree the prior of such a node is the rightmost of its left subtree, and so has no
  // right child.
  if (node->left != nullptr && node->right != nullptr) {
    if (node->prior == nullptr || node->next == nullptr) {
      return "Found node with both children but no prior/next";
    }
    if (node->prior->right != nullptr) return "prior of full node has a right child";
  }
  KR_TNODE* top = node;
  while (KR_TNODE* parent = parent_of(top)) top = parent;
  if (top == tree.root) return std::nullopt;
  // The climb ended at a top that is not this tree's root. If the thread ends on both sides of it,
  // the top is the root of a tree of its own; otherwise the thread leads on to nodes that the
  // child links do not reach.
  const bool is_another_root =
      outermost(top, left)->prior == nullptr && outermost(top, right)->next == nullptr;
  return is_another_root ? "Could not find parent of %s"
                         : "found parent did not have node as a child";
}

}  // namespace

kr_tree kr_tinit() {
  begin_operation();
  return kr_tree(zone_new<KR_TREE>());
}

void kr_tdestroy(KR_TREE* tree) {
  if (!begin_on(tree)) return;
  for (KR_TNODE* node = nodes_of(tree).first; node != nullptr;) {
    // Steps to the next node before the current one is freed. The child links are left stale, as
    // the whole tree goes.
    free_node(std::exchange(node, node->next));
  }
  zone_delete(tree);
}

KR_TNODE* kr_tstore(KR_TREE* tree, std::string_view key, byte_view data, duplicates equal_keys) {
  key = as_key(key);
  const bool has_data = data.data() != nullptr;
  // Null data is allowed and leaves the node without any; a non-null pointer with no bytes is
  // refused.
  if (!begin_on(tree) || !is_key(key) || (has_data && data.empty())) return nullptr;
  KR_TNODE* node = add_node(*tree, key, equal_keys);
  if (node == nullptr) return nullptr;
  node->owned = true;
  node->key = kr_strdup(key);
  if (has_data)
    node->data = std::memcpy(kr_getmem_unlimited(data.size()), data.data(), data.size());
  return node;
}

KR_TNODE* kr_tstore_text(KR_TREE* tree, std::string_view key, std::string_view text,
                         duplicates equal_keys) {
  KR_TNODE* node = kr_tstore(tree, key, {}, equal_keys);
  // Set once the node exists, so an empty text works here although `kr_tstore` refuses data
  // without bytes. The node is owned already, and the copy is freed with it.
  if (node != nullptr) node->data = kr_strdup(text);
  return node;
}

KR_TNODE* kr_tinsert(KR_TREE* tree, const char* key, void* data) {
  return insert(tree, key, data, duplicates::refused);
}

KR_TNODE* kr_tinsert_dup(KR_TREE* tree, const char* key, void* data) {
  return insert(tree, key, data, duplicates::allowed);
}

KR_TNODE* kr_tfind(const KR_TREE* tree, std::string_view key) {
  // A key that begins with a NUL becomes empty here and is refused as a bad argument.
  key = as_key(key);
  if (!begin_on(tree) || !is_key(key) || !has_nodes(*tree)) return nullptr;
  KR_TNODE* node = search(*tree, key, find_condition::equal);
  return node != nullptr ? node : fail(tree_error::not_found, "key '%s' not found", key);
}

KR_TNODE* kr_tfind_cond(const KR_TREE* tree, std::string_view key, find_condition condition) {
  key = as_key(key);
  if (!begin_on(tree) || !is_key(key) || !has_nodes(*tree)) return nullptr;
  KR_TNODE* node = search(*tree, key, condition);
  return node != nullptr ? node : fail(tree_error::not_found, "no record found to match criteria");
}

KR_TNODE* kr_tfirst(const KR_TREE* tree) {
  return begin_on(tree) && has_nodes(*tree) ? outermost(tree->root, left) : nullptr;
}

KR_TNODE* kr_tlast(const KR_TREE* tree) {
  return begin_on(tree) && has_nodes(*tree) ? outermost(tree->root, right) : nullptr;
}

KR_TNODE* kr_tnext(const KR_TNODE* node) {
  begin_operation();
  if (node == nullptr) return fail(tree_error::next_of_null, "cannot find next of NULL node");
  if (node->next != nullptr) return node->next;
  return fail(tree_error::no_next, "there is no next of key '%s'", node->key);
}

KR_TNODE* kr_tprior(const KR_TNODE* node) {
  begin_operation();
  if (node == nullptr) return fail(tree_error::prior_of_null, "cannot find prior of NULL node");
  if (node->prior != nullptr) return node->prior;
  return fail(tree_error::no_prior, "there is no prior of key '%s'", node->key);
}

// Walks the whole thread, so the cost grows with the tree. An empty tree gives 0 without the
// `empty` error that `kr_tfirst` reports.
std::size_t kr_tcount(const KR_TREE* tree) {
  if (!begin_on(tree)) return 0;
  std::size_t count = 0;
  for ([[maybe_unused]] const KR_TNODE& node : nodes_of(tree)) ++count;
  if (count > 0) kr_terror_clear();
  return count;
}

bool kr_tdelete(KR_TREE* tree, KR_TNODE* node) {
  if (!begin_on(tree)) return false;
  if (node == nullptr) {
    fail(tree_error::bad_argument, "Invalid node argument");
    return false;
  }
  // Checked before any link changes, so a refused deletion leaves the tree as it was. A node of
  // another tree is refused here too.
  if (const auto damage = damage_around(*tree, node)) {
    fail(tree_error::damaged, *damage, node->key);
    return false;
  }
  detach(*tree, node);
  free_node(node);
  return true;
}

// Leaves the error state alone. The iterator reads `next` from its current node when it advances,
// so a loop must not delete that node.
node_range nodes_of(const KR_TREE* tree) {
  return {tree != nullptr && tree->root != nullptr ? outermost(tree->root, left) : nullptr};
}

}  // namespace qrx
