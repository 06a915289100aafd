/*
 * Puts a balanced tree, whose nodes are also chained in key order, through random stores and
 * deletes beside a std::multimap, and after each step compares structure, chain and search answers
 * with that model. Two further tests settle which data a node copies or merely points to, and
 * which code, text and count a failed call leaves. That error state belongs to no single tree and
 * lasts between calls, so the order of calls matters there.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/kr_memory.h"
#include "support/kr_tree.h"

namespace qrx {
namespace {

// Checks the balances of a subtree, adds its nodes to the list in order, and gives its height.
int checked_height(const KR_TNODE* node, std::vector<const KR_TNODE*>& in_order) {
  if (node == nullptr) return 0;
  const int left = checked_height(node->left, in_order);
  in_order.push_back(node);
  const int right = checked_height(node->right, in_order);
  EXPECT_EQ(node->balance, right - left);
  EXPECT_LE(std::abs(right - left), 1);
  return 1 + std::max(left, right);
}

using tree_model = std::multimap<std::string, KR_TNODE*>;

void expect_same(const KR_TREE& tree, const tree_model& model) {
  std::vector<const KR_TNODE*> nodes;
  checked_height(tree.root, nodes);
  ASSERT_EQ(nodes.size(), model.size());
  std::size_t i = 0;
  // The multimap keeps equal keys in the order they came, so comparing addresses also shows that a
  // duplicate goes behind its equals. A failed ASSERT leaves only this function; the HasFailure
  // test in the caller's loop ends the run.
  for (const auto& [key, node] : model) {
    ASSERT_EQ(nodes[i], node);
    ASSERT_EQ(node->key, key);
    ASSERT_EQ(node->prior, i > 0 ? nodes[i - 1] : nullptr);
    ++i;
    ASSERT_EQ(node->next, i < nodes.size() ? nodes[i] : nullptr);
  }
}

void expect_same_answers(const KR_TREE* tree, const tree_model& model, const std::string& key) {
  // With the keys A, a, a and b, a search for a gives A as below, the first a as equal, at_least
  // and at_most, and b as above.
  const auto [first, beyond] = model.equal_range(key);
  KR_TNODE* at_least = first != model.end() ? first->second : nullptr;
  KR_TNODE* equal = first != beyond ? at_least : nullptr;
  KR_TNODE* below = first != model.begin() ? std::prev(first)->second : nullptr;
  EXPECT_EQ(kr_tfind(tree, key), equal);
  EXPECT_EQ(kr_tfind_cond(tree, key, find_condition::equal), equal);
  EXPECT_EQ(kr_tfind_cond(tree, key, find_condition::at_least), at_least);
  EXPECT_EQ(kr_tfind_cond(tree, key, find_condition::above),
            beyond != model.end() ? beyond->second : nullptr);
  EXPECT_EQ(kr_tfind_cond(tree, key, find_condition::at_most), equal != nullptr ? equal : below);
  EXPECT_EQ(kr_tfind_cond(tree, key, find_condition::below), below);
}

TEST(Tree, StaysBalancedAndOrderedThroughARandomRun) {
  const std::size_t objects_before = kr_objects_in_use();
  std::mt19937 random(3);
  const auto random_key = [&] {
    std::string key(1 + random() % 3, ' ');
    // Four letters in at most three places make 84 keys, so duplicates are common. \xE9 shows
    // whether bytes compare unsigned.
    for (char& c : key) c = "Aab\xE9"[random() % 4];
    return key;
  };
  kr_tree tree = kr_tinit();
  tree_model model;
  for (int step = 0; step < 9'000 && !HasFailure(); ++step) {
    const std::string key = random_key();
    // The tree grows through one thousand steps and shrinks through the next, at three to one. An
    // empty model must store, since a delete would have nothing to pick from.
    if (model.empty() || random() % 100 < (step / 1000 % 2 == 0 ? 75U : 25U)) {
      const bool allowed = random() % 4 != 0;
      KR_TNODE* node = kr_tstore_value(tree.get(), key, step,
                                       allowed ? duplicates::allowed : duplicates::refused);
      ASSERT_EQ(node != nullptr, allowed || !model.contains(key));
      if (node != nullptr) model.emplace(key, node);
    } else {
      const auto doomed = std::next(model.begin(), static_cast<long>(random() % model.size()));
      // The node is named by address, so any one of several equals may go, and the others must
      // stay at the addresses that the model holds.
      ASSERT_TRUE(kr_tdelete(tree.get(), doomed->second));
      model.erase(doomed);
    }
    expect_same(*tree, model);
    expect_same_answers(tree.get(), model, random_key());
  }
  EXPECT_EQ(kr_tcount(tree.get()), model.size());
  tree.reset();
  EXPECT_EQ(kr_objects_in_use(), objects_before);
}

TEST(Tree, OwnsCopiesButNotTheCallersOwn) {
  const kr_tree tree = kr_tinit();
  std::string key = "copied";
  const std::string long_text(40'000, 'x');
  kr_tstore_text(tree.get(), key, long_text);
  key = "lent";
  int value = 7;
  // The value stays the caller's: the node holds its address, and deleting the node must not free
  // it.
  KR_TNODE* lent = kr_tinsert(tree.get(), key.c_str(), &value);

  EXPECT_EQ(node_text(*kr_tfind(tree.get(), "copied")), long_text);
  EXPECT_EQ(&node_value<int>(*kr_tlast(tree.get())), &value);
  EXPECT_EQ(kr_tinsert_dup(tree.get(), key.c_str(), nullptr)->prior, lent);
  EXPECT_EQ(kr_tfind(tree.get(), std::string_view("lent\0more", 9)), lent);
  EXPECT_TRUE(kr_tdelete(tree.get(), lent));
}

TEST(Tree, SaysWhyAnOperationFailed) {
  const kr_tree empty = kr_tinit();
  const kr_tree tree = kr_tinit();
  KR_TNODE* only = kr_tstore(tree.get(), "K");
  kr_terror_clear();
  int failures = 0;
  // The tree call is an argument and so has run before this body reads the error state. Each
  // failure must raise the count by exactly one.
  const auto expect_error = [&](bool succeeded, int code, std::string_view text) {
    EXPECT_FALSE(succeeded) << text;
    EXPECT_EQ(static_cast<int>(kr_terror_code()), code) << text;
    EXPECT_EQ(kr_terror_text(), text);
    EXPECT_EQ(kr_terror_count(), ++failures);
  };
  expect_error(kr_tstore(tree.get(), "K"), 1, "Cannot insert duplicate K");
  expect_error(kr_tdelete(empty.get(), only), 3, "Could not find parent of K");
  expect_error(kr_tfind(tree.get(), std::string("L")), 4, "key 'L' not found");
  // The text is cut at 255 characters, 5 before the key and 250 of it.
  expect_error(kr_tfind(tree.get(), std::string(300, 'L')), 4, "key '" + std::string(250, 'L'));
  expect_error(kr_tfind_cond(tree.get(), "K", find_condition::below), 4,
               "no record found to match criteria");
  expect_error(kr_tinsert(tree.get(), nullptr, nullptr), 5, "Invalid argument for key");
  expect_error(kr_tfind(tree.get(), ""), 5, "Invalid argument for key");
  expect_error(kr_tdelete(tree.get(), nullptr), 5, "Invalid node argument");
  expect_error(kr_tcount(nullptr) != 0, 6, "Tree not initialized");
  expect_error(kr_tnext(nullptr), 9, "cannot find next of NULL node");
  expect_error(kr_tprior(nullptr), 10, "cannot find prior of NULL node");
  expect_error(kr_tfirst(empty.get()), 11, "No records in tree");
  expect_error(kr_tnext(only), 12, "there is no next of key 'K'");
  expect_error(kr_tprior(only), 13, "there is no prior of key 'K'");

  kr_tree_free(kr_tree_alloc(100));
  // This block is still held when the next allocation fails, so 30 bytes are in use; the 100 freed
  // before no longer count.
  const owner<void, kr_tree_free> block(kr_tree_alloc(30));
  expect_error(kr_tree_alloc(SIZE_MAX / 2), 7,
               "insufficient memory, used 30 bytes, requested 9223372036854775807");

  // This stores nothing, yet it is no error and clears the code of the failure before it. An L
  // would have come after K as the last node.
  EXPECT_EQ(kr_tstore(tree.get(), "L", bytes_of("")), nullptr);
  EXPECT_EQ(kr_terror_code(), tree_error::none);
  EXPECT_EQ(kr_tlast(tree.get()), only);
  EXPECT_EQ(kr_tfind(tree.get(), "K"), only);
  EXPECT_EQ(kr_terror_code(), tree_error::none);
  EXPECT_EQ(kr_terror_text(), "");
}

}  // namespace
}  // namespace qrx
