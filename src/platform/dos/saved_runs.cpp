#include "platform/dos/saved_runs.h"

namespace qrx::dos {

void saved_runs::add(std::int64_t begin, std::int64_t end) {
  if (tree_.empty() && add_to_list(begin, end)) return;
  if (tree_.empty()) tree_.insert(list_.begin(), list_.begin() + listed_);
  add_to_tree(begin, end);
}

bool saved_runs::add_to_list(std::int64_t begin, std::int64_t end) {
  byte_run* const first = list_.data();
  byte_run* const last = first + listed_;
  byte_run* next = std::upper_bound(
      first, last, begin, [](std::int64_t at, const byte_run& run) { return at < run.first; });
  if (next != first && std::prev(next)->second >= begin) {
    --next;
    begin = next->first;
  }
  byte_run* past = next;
  for (; past != last && past->first <= end; ++past) end = std::max(end, past->second);
  if (past == next) {
    if (listed_ == most_listed) return false;
    std::move_backward(next, last, last + 1);
    ++listed_;
  } else {
    listed_ = static_cast<std::size_t>(std::move(past, last, next + 1) - first);
  }
  *next = {begin, end};
  return true;
}

void saved_runs::add_to_tree(std::int64_t begin, std::int64_t end) {
  auto next = tree_.upper_bound(begin);
  if (next != tree_.begin() && std::prev(next)->second >= begin) {
    --next;
    begin = next->first;
  }
  while (next != tree_.end() && next->first <= end) {
    end = std::max(end, next->second);
    next = tree_.erase(next);
  }
  tree_.emplace(begin, end);
}

}  // namespace qrx::dos
