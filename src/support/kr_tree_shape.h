// The links and balances of a tree, apart from its keys. Private to kr_tree.cpp.
#pragma once

#include "support/kr_tree.h"

namespace qrx::tree_shape {

// Each is the sign of the balance of a node that is higher on that side.
enum side : std::int8_t { left = -1, right = 1 };

inline KR_TNODE*& child(KR_TNODE* node, side which) {
  return which == left ? node->left : node->right;
}

// The neighbour in key order.
inline KR_TNODE*& neighbour(KR_TNODE* node, side which) {
  return which == left ? node->prior : node->next;
}

// The first or the last node of a subtree.
KR_TNODE* outermost(KR_TNODE* node, side which);

// Null for a root.
KR_TNODE* parent_of(KR_TNODE* node);

// Makes a new node the missing child of `parent`, or the root of an empty tree.
void attach(KR_TREE& tree, KR_TNODE* parent, side which, KR_TNODE* node);

void detach(KR_TREE& tree, KR_TNODE* node);

}  // namespace qrx::tree_shape
