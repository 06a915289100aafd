// The runs of an area file whose old bytes a unit has saved in the journal. Private to the host
// layer.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory_resource>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qrx::dos {

using byte_run = std::pair<std::int64_t, std::int64_t>;  // from its first byte to past its last

// Calls `gap` with each piece of [begin, end) that lies outside the sorted runs, which are apart;
// `next` is the first run that begins after `begin`.
template <class Run, class Gap>
bool for_each_gap(Run first, Run last, Run next, std::int64_t begin, std::int64_t end, Gap gap) {
  std::int64_t at = begin;
  if (next != first) at = std::max(at, std::prev(next)->second);
  for (; at < end; ++next) {
    const std::int64_t gap_end = next == last ? end : std::min(next->first, end);
    if (at < gap_end && !gap(at, gap_end)) return false;
    if (next == last) break;
    at = std::max(at, next->second);
  }
  return true;
}

// Sorted and apart. A unit in direct mode saves a few, which a short list holds; a transaction, or
// a unit that a program holds open over many updates, may save very many. Those are kept by the
// block of the file that they lie in, so that finding and adding one costs the same however many
// there are.
class saved_runs {
 public:
  explicit saved_runs(std::pmr::memory_resource* pool) : blocks_(pool) {}

  // Calls `gap` with each piece of [begin, end) whose old bytes are not saved yet. A gap that
  // crosses the border of two blocks comes in two pieces.
  template <class Gap>
  bool for_each_unsaved(std::int64_t begin, std::int64_t end, Gap gap) const {
    if (blocks_.empty()) return for_each_gap_in(std::span(list_).first(listed_), begin, end, gap);
    if (begin >= end) return true;
    for (std::int64_t block = block_of(begin); block * block_size < end; ++block) {
      const std::int64_t from = std::max(begin, block * block_size);
      const std::int64_t to = std::min(end, (block + 1) * block_size);
      const block_runs* runs = runs_of(block);
      if (runs == nullptr) {
        if (!gap(from, to)) return false;
      } else if (!for_each_gap_in(std::span(*runs), from, to, gap)) {
        return false;
      }
    }
    return true;
  }

  void add(std::int64_t begin, std::int64_t end);

  // Whether the block of the file around that offset holds many runs; never while they are few.
  bool is_crowded(std::int64_t at) const {
    if (blocks_.empty()) return false;
    const block_runs* runs = runs_of(block_of(at));
    return runs != nullptr && runs->size() >= crowded_block;
  }

 private:
  static constexpr std::size_t crowded_block = 2;
  static constexpr std::size_t most_listed = 16;
  static constexpr std::int64_t block_size = 4096;

  using block_runs = std::pmr::vector<byte_run>;

  static std::int64_t block_of(std::int64_t offset) { return offset / block_size; }

  // The writes of a page come one after the other, and ask for the same block again and again.
  // The runs of a block stay where they are when others are added.
  const block_runs* runs_of(std::int64_t block) const {
    if (block != last_block_ || last_runs_ == nullptr) {
      const auto found = blocks_.find(block);
      if (found == blocks_.end()) return nullptr;
      last_block_ = block;
      last_runs_ = &found->second;
    }
    return last_runs_;
  }

  template <class Gap>
  static bool for_each_gap_in(std::span<const byte_run> runs, std::int64_t begin, std::int64_t end,
                              Gap gap) {
    const auto next = std::ranges::upper_bound(runs, begin, {}, &byte_run::first);
    return for_each_gap(runs.begin(), runs.end(), next, begin, end, gap);
  }

  // False when the list is full.
  bool add_to_list(std::int64_t begin, std::int64_t end);
  void add_to_blocks(std::int64_t begin, std::int64_t end);

  std::array<byte_run, most_listed> list_;  // the first `listed_`, until there are blocks
  std::size_t listed_ = 0;
  std::pmr::unordered_map<std::int64_t, block_runs> blocks_;
  mutable std::int64_t last_block_ = -1;
  mutable const block_runs* last_runs_ = nullptr;
};

}  // namespace qrx::dos
