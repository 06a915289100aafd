// The runs whose old bytes a unit has saved, checked against a byte for byte model: what is not
// saved comes out as gaps, in order and apart, however many runs there are and wherever blocks end.
#include "platform/dos/saved_runs.h"

#include <gtest/gtest.h>

#include <memory_resource>
#include <random>
#include <vector>

namespace qrx::dos {
namespace {

// The bytes of [begin, end) that the gaps cover; fails on gaps out of order, empty or outside.
std::vector<bool> gaps_of(const saved_runs& saved, std::int64_t begin, std::int64_t end) {
  std::vector<bool> unsaved(static_cast<std::size_t>(end - begin), false);
  std::int64_t last_end = begin;
  saved.for_each_unsaved(begin, end, [&](std::int64_t from, std::int64_t to) {
    EXPECT_LE(last_end, from);
    EXPECT_LT(from, to);
    EXPECT_LE(to, end);
    for (std::int64_t at = from; at < to; ++at)
      unsaved[static_cast<std::size_t>(at - begin)] = true;
    last_end = to;
    return true;
  });
  return unsaved;
}

TEST(SavedRuns, GiveAsGapsExactlyTheBytesNotSaved) {
  constexpr std::int64_t file_size = 40'000;
  std::mt19937 chance(23);
  for (const int adds : {3, 16, 17, 60, 2000}) {
    SCOPED_TRACE(adds);
    std::pmr::monotonic_buffer_resource pool;
    saved_runs saved(&pool);
    std::vector<bool> is_saved(file_size, false);
    for (int each = 0; each < adds; ++each) {
      // Mostly short runs, some as long as a page, some across the border of two blocks.
      std::uniform_int_distribution<std::int64_t> start(0, file_size - 5000);
      std::uniform_int_distribution<std::int64_t> length(1, each % 7 == 0 ? 4096 : 40);
      const std::int64_t begin = each % 11 == 0 ? 4096 * (1 + each % 8) - 3 : start(chance);
      const std::int64_t end = begin + length(chance);
      saved.add(begin, end);
      for (std::int64_t at = begin; at < end; ++at) is_saved[static_cast<std::size_t>(at)] = true;
    }
    for (int look = 0; look < 200; ++look) {
      std::uniform_int_distribution<std::int64_t> start(0, file_size - 1);
      const std::int64_t begin = start(chance);
      std::uniform_int_distribution<std::int64_t> stop(begin, file_size);
      const std::int64_t end = stop(chance);
      EXPECT_TRUE(gaps_of(saved, begin, begin).empty());  // no gap in an empty range
      const std::vector<bool> unsaved = gaps_of(saved, begin, end);
      for (std::int64_t at = begin; at < end; ++at) {
        ASSERT_EQ(unsaved[static_cast<std::size_t>(at - begin)],
                  !is_saved[static_cast<std::size_t>(at)])
            << "byte " << at << " of [" << begin << ", " << end << ")";
      }
    }
  }
}

TEST(SavedRuns, TellACrowdedBlockOnlyOnceTheyAreMany) {
  std::pmr::monotonic_buffer_resource pool;
  saved_runs saved(&pool);
  for (std::int64_t run = 0; run < 15; ++run) saved.add(run * 100, run * 100 + 10);
  saved.add(9000, 9010);
  EXPECT_FALSE(saved.is_crowded(50));  // sixteen runs are few
  saved.add(20'000, 20'010);
  EXPECT_TRUE(saved.is_crowded(50));
  EXPECT_FALSE(saved.is_crowded(9005));
  EXPECT_FALSE(saved.is_crowded(30'000));
}

}  // namespace
}  // namespace qrx::dos
