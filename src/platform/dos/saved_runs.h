// The runs of an area file whose old bytes a unit has saved in the journal. Private to the host
// layer.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory_resource>
#include <span>
#include <utility>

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

// Sorted and apart. A unit in direct mode saves a few, which a short list holds; a transaction may
// save very many, which go into a tree.
class saved_runs {
 public:
  explicit saved_runs(std::pmr::memory_resource* pool) : tree_(pool) {}

  // Calls `gap` with each piece of [begin, end) whose old bytes are not saved yet.
  template <class Gap>
  bool for_each_unsaved(std::int64_t begin, std::int64_t end, Gap gap) const {
    if (!tree_.empty()) {
      return for_each_gap(tree_.begin(), tree_.end(), tree_.upper_bound(begin), begin, end, gap);
    }
    const auto listed = std::span(list_).first(listed_);
    const auto next = std::ranges::upper_bound(listed, begin, {}, &byte_run::first);
    return for_each_gap(listed.begin(), listed.end(), next, begin, end, gap);
  }

  void add(std::int64_t begin, std::int64_t end);

 private:
  static constexpr std::size_t most_listed = 16;

  // False when the list is full.
  bool add_to_list(std::int64_t begin, std::int64_t end);
  void add_to_tree(std::int64_t begin, std::int64_t end);

  std::array<byte_run, most_listed> list_;  // the first `listed_`
  std::size_t listed_ = 0;
  std::pmr::map<std::int64_t, std::int64_t> tree_;  // once the list is full
};

}  // namespace qrx::dos
