#include "support/kr_tree_shape.h"

#include <initializer_list>

namespace qrx::tree_shape {
namespace {

side opposite(side which) { return which == left ? right : left; }

std::int8_t leaning(side towards, bool leans) {
  return leans ? std::int8_t{towards} : std::int8_t{0};
}

// Where a subtree hangs: on one side of a parent, or without a parent at the root.
struct place {
  KR_TNODE* parent;
  side which;
};

place place_of(KR_TNODE* node) {
  KR_TNODE* parent = parent_of(node);
  return {parent, parent != nullptr && parent->left == node ? left : right};
}

KR_TNODE*& subtree_at(KR_TREE& tree, place where) {
  return where.parent != nullptr ? child(where.parent, where.which) : tree.root;
}

// Lifts the child on one side above the node, and returns it.
KR_TNODE* lift(KR_TNODE* node, side which) {
  KR_TNODE* lifted = child(node, which);
  child(node, which) = child(lifted, opposite(which));
  child(lifted, opposite(which)) = node;
  return lifted;
}

// Mends a node that is two levels higher on one side, and returns the subtree's new top. The
// subtree has become lower unless that top leans.
KR_TNODE* rebalance(KR_TNODE* node, side heavy) {
  const side light = opposite(heavy);
  KR_TNODE* high = child(node, heavy);
  if (high->balance != light) {
    const bool was_level = high->balance == 0;
    node->balance = leaning(heavy, was_level);
    high->balance = leaning(light, was_level);
    return lift(node, heavy);
  }
  KR_TNODE* middle = child(high, light);
  node->balance = leaning(light, middle->balance == heavy);
  high->balance = leaning(heavy, middle->balance == light);
  middle->balance = 0;
  child(node, heavy) = lift(high, light);
  return lift(node, heavy);
}

// Records that one side of the node has gained a level on the other, and returns the subtree's top.
KR_TNODE* tip(KR_TREE& tree, KR_TNODE* node, side towards) {
  if (node->balance != towards) {
    node->balance = static_cast<std::int8_t>(node->balance + towards);
    return node;
  }
  KR_TNODE*& subtree = subtree_at(tree, place_of(node));
  return subtree = rebalance(node, towards);
}

void after_growth(KR_TREE& tree, place grown) {
  while (grown.parent != nullptr) {
    KR_TNODE* top = tip(tree, grown.parent, grown.which);
    if (top->balance == 0) return;
    grown = place_of(top);
  }
}

void after_shrinking(KR_TREE& tree, place shrunk) {
  while (shrunk.parent != nullptr) {
    KR_TNODE* top = tip(tree, shrunk.parent, opposite(shrunk.which));
    if (top->balance != 0) return;
    shrunk = place_of(top);
  }
}

// Puts the predecessor in the place of a node with two children; returns where the tree has shrunk.
place replace_by_prior(KR_TREE& tree, KR_TNODE* node) {
  KR_TNODE* heir = node->prior;
  const place own = place_of(node);
  const place vacated = place_of(heir);
  subtree_at(tree, vacated) = heir->left;
  subtree_at(tree, own) = heir;
  heir->left = node->left;
  heir->right = node->right;
  heir->balance = node->balance;
  return vacated.parent == node ? place{heir, left} : vacated;
}

place replace_by_child(KR_TREE& tree, KR_TNODE* node) {
  const place own = place_of(node);
  subtree_at(tree, own) = node->left != nullptr ? node->left : node->right;
  return own;
}

}  // namespace

KR_TNODE* outermost(KR_TNODE* node, side which) {
  while (child(node, which) != nullptr) node = child(node, which);
  return node;
}

// A subtree's parent is the node just before or just after it in key order. Finding it through the
// threads compares no keys, so a long run of equal ones costs nothing extra.
KR_TNODE* parent_of(KR_TNODE* node) {
  for (const side which : {left, right}) {
    KR_TNODE* beside = neighbour(outermost(node, which), which);
    if (beside != nullptr && child(beside, opposite(which)) == node) return beside;
  }
  return nullptr;
}

void attach(KR_TREE& tree, KR_TNODE* parent, side which, KR_TNODE* node) {
  subtree_at(tree, {parent, which}) = node;
  if (parent == nullptr) return;
  KR_TNODE* beyond = neighbour(parent, which);
  neighbour(node, which) = beyond;
  neighbour(node, opposite(which)) = parent;
  neighbour(parent, which) = node;
  if (beyond != nullptr) neighbour(beyond, opposite(which)) = node;
  after_growth(tree, {parent, which});
}

void detach(KR_TREE& tree, KR_TNODE* node) {
  const bool is_full = node->left != nullptr && node->right != nullptr;
  const place shrunk = is_full ? replace_by_prior(tree, node) : replace_by_child(tree, node);
  if (node->prior != nullptr) node->prior->next = node->next;
  if (node->next != nullptr) node->next->prior = node->prior;
  after_shrinking(tree, shrunk);
}

}  // namespace qrx::tree_shape
