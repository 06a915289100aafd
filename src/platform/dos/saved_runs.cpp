/*
 * Adds half-open runs to a set, merging each with the runs that it overlaps or touches. A sorted
 * array takes them until it is full and a run arrives that merges with nothing; its runs then move
 * into one vector per block, where later runs go directly. Whether `blocks_` is empty tells the
 * two states apart.
 */
#include "platform/dos/saved_runs.h"

namespace qrx::dos {
namespace {

// Adds the run to sorted runs that are apart, joining those that it touches.
template <class Runs>
void join_run(Runs& runs, std::int64_t begin, std::int64_t end) {
  auto next = std::upper_bound(runs.begin(), runs.end(), begin,
                               [](std::int64_t at, const byte_run& run) { return at < run.first; });
  // Only the run before `next` can reach back to `begin`. Equality counts as touching, so [0, 10)
  // and [10, 20) become [0, 20).
  if (next != runs.begin() && std::prev(next)->second >= begin) {
    --next;
    begin = next->first;
  }
  auto past = next;
  for (; past != runs.end() && past->first <= end; ++past) end = std::max(end, past->second);
  if (past == next) {
    runs.insert(next, {begin, end});
  } else {
    *next = {begin, end};
    runs.erase(next + 1, past);
  }
}

}  // namespace

void saved_runs::add(std::int64_t begin, std::int64_t end) {
  if (blocks_.empty() && add_to_list(begin, end)) return;
  if (blocks_.empty()) {
    for (const auto& [from, to] : std::span(list_).first(listed_)) add_to_blocks(from, to);
    listed_ = 0;
  }
  add_to_blocks(begin, end);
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
    // A merge needs no new slot, so only a run that stands apart can be refused, and the list is
    // then unchanged.
    if (listed_ == most_listed) return false;
    std::move_backward(next, last, last + 1);
    ++listed_;
  } else {
    // If the second to fourth of five runs merge, the fifth moves to index 2 and `listed_` becomes
    // 3.
    listed_ = static_cast<std::size_t>(std::move(past, last, next + 1) - first);
  }
  *next = {begin, end};
  return true;
}

// Each block holds the pieces of the runs that lie in it.
void saved_runs::add_to_blocks(std::int64_t begin, std::int64_t end) {
  if (begin >= end) return;
  // [4000, 5000) is stored as [4000, 4096) in block 0 and [4096, 5000) in block 1.
  for (std::int64_t block = block_of(begin); block * block_size < end; ++block) {
    const std::int64_t from = std::max(begin, block * block_size);
    const std::int64_t to = std::min(end, (block + 1) * block_size);
    // The runs are this object's own; `runs_of` is const only for the lookups of
    // `for_each_unsaved`.
    auto* runs = const_cast<block_runs*>(runs_of(block));
    if (runs == nullptr) {
      runs = &blocks_.try_emplace(block).first->second;
      last_block_ = block;
      last_runs_ = runs;
    }
    join_run(*runs, from, to);
  }
}

}  // namespace qrx::dos
