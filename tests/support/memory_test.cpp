/*
 * Tests the zone allocator on live memory and through the text it writes. Some tests allocate
 * within the test process and compare counters before and after. Those that damage memory, end the
 * program or need counters starting from zero run in a child process through diagnostics_of, which
 * hands back what the child wrote to KR_DEBUG. Misuse is expected to show as a sanitizer report in
 * sanitizer builds and as a refused release in the others.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "platform/dos/stream.h"
#include "support/kr_error.h"
#include "support/kr_memory.h"
#include "support/kr_zones.h"
#include "testing/scratch_directory.h"

namespace qrx {
namespace {

using ::testing::AllOf;
using ::testing::ExitedWithCode;
using ::testing::HasSubstr;
using testing::read_file;

// Remembers what a live allocation was filled with, so that a write by the allocator or by a
// neighbouring block shows up as a changed byte.
struct filled_block {
  std::uint8_t* start;
  std::size_t size;
  std::uint8_t filling;

  bool is_intact() const {
    return std::all_of(start, start + size, [&](std::uint8_t byte) { return byte == filling; });
  }
};

std::uint8_t* get(std::size_t size) { return static_cast<std::uint8_t*>(kr_getmem(size)); }

std::uint64_t blocks_of(zones::zone_number zone) {
  return zones::counters.by_zone[zone].blocks.in_use;
}

// Being an exclusive or, a second call on the same byte undoes the first. The sanitizer check is
// off because the callers aim at bytes outside a live user area.
[[gnu::no_sanitize_address]] void flip(std::uint8_t* byte) { *byte ^= 0x10; }

// What a program of its own, with no zones yet, writes to the library error stream.
template <class Program>
std::string diagnostics_of(Program program, int status) {
  const testing::scratch_directory scratch;
  // Runs in the child only. Zones and counters inherited from the parent are cleared first, so the
  // figures in the output depend on the program alone.
  const auto run = [&] {
    kr_release_all_zones();
    zones::counters = {};
    kr_open_library_error_file();
    program();
    // Failed expectations inside the child do not reach the parent, so they are turned into status
    // 2, which matches neither expected status. _Exit also skips destructors, so the child leaves
    // the scratch directory for the parent to read.
    std::_Exit(::testing::Test::HasFailure() ? 2 : 0);
  };
  EXPECT_EXIT(run(), ExitedWithCode(status), "");
  return read_file("KR_DEBUG");
}

TEST(Allocator, SurvivesARandomRun) {
  const std::size_t objects_before = kr_objects_in_use();
  std::mt19937 random(1);
  std::vector<filled_block> live;
  constexpr int steps = 200'000;
  // After the last of the 200,000 steps the loop goes on releasing until nothing is live.
  for (int step = 0; step < steps || !live.empty(); ++step) {
    // Phases of 20,000 steps alternate: steps 0 to 19,999 allocate 70 times in 100 and let the
    // heap grow, steps 20,000 to 39,999 only 35 times and let it shrink.
    const bool is_growing = step / 20'000 % 2 == 0;
    if (step < steps && (live.empty() || random() % 100 < (is_growing ? 70U : 35U))) {
      const std::size_t size = 1 + random() % (random() % 2 == 0 ? 32 : 300);
      // With a filling of 0 the first check proves that new memory comes cleared.
      filled_block block{get(size), size, 0};
      ASSERT_TRUE(block.is_intact()) << "not cleared: " << size;
      // An object needs no stricter alignment than its size can call for: where the maximum is 16,
      // 24 bytes need 8 and an odd size needs 1.
      const std::size_t alignment = std::gcd(size, alignof(std::max_align_t));
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block.start) % alignment, 0) << size;
      block.filling = static_cast<std::uint8_t>(random());
      std::memset(block.start, block.filling, size);
      live.push_back(block);
    } else {
      // Swapping a random block to the back makes the order of release random and the removal from
      // the vector cheap.
      std::swap(live[random() % live.size()], live.back());
      ASSERT_TRUE(live.back().is_intact());
      ASSERT_EQ(kr_freemem(live.back().start), live.back().size);
      live.pop_back();
    }
  }
  EXPECT_EQ(kr_objects_in_use(), objects_before);
}

TEST(Allocator, SortsRequestsIntoZones) {
  using namespace zones;
  // Pairs sit on both sides of the zone limits. Sizes 24 to 26 have a zone of their own in the
  // middle of the small range, so 23 and 27 are both small.
  const std::pair<std::size_t, zone_number> cases[] = {{1, deuce},   {2, deuce},
                                                       {3, quad},    {4, quad},
                                                       {5, octal},   {8, octal},
                                                       {9, small},   {23, small},
                                                       {24, symbol}, {26, symbol},
                                                       {27, small},  {254, small},
                                                       {255, large}, {MAX_USER_SIZE, large}};
  for (const auto& [size, zone] : cases) {
    // The "ever" counter does not go down on release, so the difference is the size as requested,
    // not rounded up: 3 bytes in the quad zone count as 3.
    const std::uint64_t before = counters.by_zone[zone].bytes.ever;
    EXPECT_EQ(kr_freemem(get(size)), size);
    EXPECT_EQ(counters.by_zone[zone].bytes.ever - before, size);
  }
  EXPECT_EQ(kr_freemem(kr_getmem_unlimited(5'000'000)), 5'000'000);
}

TEST(Allocator, UsesReleasedMemoryAgain) {
  const auto fill_and_empty = [](std::size_t size, std::size_t count) {
    std::vector<void*> objects(count);
    for (void*& object : objects) object = get(size);
    // Releasing in shuffled order means that neighbours become free in no particular sequence, and
    // merging has to cope with that.
    std::shuffle(objects.begin(), objects.end(), std::mt19937(2));
    for (void* object : objects) kr_freemem(object);
  };
  fill_and_empty(8, 20'000);
  fill_and_empty(20, 20'000);
  const auto blocks = std::pair(blocks_of(zones::octal), blocks_of(zones::small));

  fill_and_empty(8, 20'000);
  fill_and_empty(250, 2'000);  // fits only where small areas have merged
  EXPECT_EQ(std::pair(blocks_of(zones::octal), blocks_of(zones::small)), blocks);
}

TEST(Allocator, RefusesToReleaseWhatIsDamaged) {
  const auto program = [] {
    // Areas are cut from the top, and 46 bytes fill one without slack.
    std::uint8_t* upper = get(46);
    std::uint8_t* middle = get(46);
    std::uint8_t* lower = get(46);
    // Leaves middle between two free areas, so that releasing it involves both neighbours.
    kr_freemem(upper);
    kr_freemem(lower);
    // The bytes lie just past middle, just before it and near the end of the released upper area.
    // Each is restored before the next is damaged, so one fault is tested at a time.
    for (std::uint8_t* byte : {middle + 46, middle - 4, upper + 44}) {
      flip(byte);
      EXPECT_EQ(kr_freemem(middle), 0);
      flip(byte);
    }
    EXPECT_EQ(kr_freemem(get(1000) + 512), 0);
    // Three refusals from the loop and one for the pointer into the 1000-byte object.
    EXPECT_EQ(zones::counters.bad_releases, 4);
    // A refused release must leave the area as it was, so it succeeds once the bytes are restored.
    EXPECT_EQ(kr_freemem(middle), 46);
  };
  EXPECT_THAT(diagnostics_of(program, 0),
              AllOf(HasSubstr("\nERROR: invalid memory freeing area (user area is corrupt) at "),
                    HasSubstr("(lower area corrupt)"), HasSubstr("(upper area corrupt)"),
                    HasSubstr("\nWARNING: invalid memory container block (corrupt signature) at "),
                    HasSubstr(" in zone 5.\n")));
}

TEST(Allocator, EndsTheProgramWhenItCannotServe) {
  EXPECT_THAT(diagnostics_of([] { kr_getmem(31745); }, 1),
              AllOf(HasSubstr("ERROR: size larger than 31744 while allocating 31745 bytes.\n"),
                    HasSubstr("allocator statistics"), HasSubstr("kr_abort: Cannot allocate!\n")));
  // Adding 9 bytes or more to this size would wrap round to a tiny one, so the request has to fail
  // before such a sum is relied on.
  EXPECT_THAT(diagnostics_of([] { kr_getmem_unlimited(SIZE_MAX - 8); }, 1),
              HasSubstr("kr_abort: No more memory!\n"));
  // The byte damaged lies two below the first area, and it is the next request that discovers it.
  const auto underrun = [] {
    flip(get(46) - 2);
    get(46);
  };
  EXPECT_THAT(diagnostics_of(underrun, 1), AllOf(HasSubstr("getting area (free area is corrupt)"),
                                                 HasSubstr("kr_abort: cannot allocate\n")));
}

TEST(Allocator, ReportsItsCounters) {
  const auto program = [] {
    EXPECT_EQ(kr_getmem(0), nullptr);
    kr_freemem(nullptr);
    get(24);
    kr_freemem(get(25));
    get(300);
    // Only the 24 and 300 byte objects are still live, hence 324.
    EXPECT_EQ(kr_release_all_zones(), 324);
    get(26);
    EXPECT_TRUE(kr_mem_statistics(kr_library_error_stream()));
    // Writes to /dev/full fail for lack of space, which the report has to notice and return.
    EXPECT_FALSE(kr_mem_statistics(dos::open_stream("/dev/full", dos::stream_mode::write).get()));
  };
  // The symbol zone served 24, 25 and 26 bytes: 75 in all, 25 on average. At most 24 and 25 were
  // live together, so the highest total is 49. With the 300 byte object the sum is 375 over 4
  // objects, and 93.75 is shown as 94.
  EXPECT_THAT(
      diagnostics_of(program, 0),
      AllOf(
          HasSubstr("\nWARNING: size 0 memory request (ignored)\n"),
          HasSubstr("Symbol Zone  ...........  ...........  ...........  ...........  ...........\n"
                    "   HIGHEST:            1            2           49           25           26\n"
                    "    IN USE:            1            1           26           26\n"
                    "      USED:            2            3           75           25\n"),
          HasSubstr("      USED:            3            4          375           94\n\nCALLS..."),
          HasSubstr(
              "    DIRECT:            0            4            1            0            1\n"
              "  INDIRECT:            3            0            2\n"
              "(totals)     ===========  ===========  ===========               +get(len=0)\n"
              "  COMBINED:            3            4            3                         1\n"),
          HasSubstr("approximately 1 object)\n  0:         1 *\n  1:         0 \n"),
          HasSubstr("\n > :         1 *\n")));
}

TEST(Allocator, SendsWhatIsMeantForStandardErrorToTheErrorFile) {
  const testing::scratch_directory scratch;
  testing::write_file("errors", "before\n");
  const testing::scoped_variable error_file("ERROR FILE", "ERRORS");
  const auto program = [] {
    std::ignore = std::freopen("output", "w", stdout);
    kr_mem_statistics(stderr);
    kr_mem_statistics(stdout);
    std::fflush(stdout);
    kr_out_of_memory_exit(40);
  };
  // The pattern is anchored at both ends, so the statistics meant for stderr must not appear
  // there.
  EXPECT_EXIT(program(), ExitedWithCode(1),
              "^ERROR insufficient memory -- aborting program\n"
              "\\.\\.\\.dynamic memory used: [0-9]+ bytes, requested: 40\n$");
  const std::string errors = read_file("errors");
  EXPECT_THAT(errors, ::testing::StartsWith("before\n\nKestrum memory allocator statistics:\n"));
  EXPECT_THAT(errors, ::testing::EndsWith("\t[1]\tQuad Zone\n\n\n"));
  const std::string output = read_file("output");
  EXPECT_THAT(output, ::testing::StartsWith("\nKestrum memory allocator statistics:\n"));
  EXPECT_THAT(output, HasSubstr("\n\n\nERROR insufficient memory -- aborting program\n"
                                "...dynamic memory used: "));
  // The first heading starts at index 1, after the newline. Searching from 2 shows that the
  // statistics came only once.
  EXPECT_EQ(output.find("Kestrum", 2), std::string::npos);
}

#ifdef __SANITIZE_ADDRESS__
TEST(Allocator, LetsTheSanitizerCatchMisuse) {
  for (const std::size_t size : {8U, 24U, 100U}) {
    // volatile keeps the compiler from dropping the stray write in the death test.
    volatile std::uint8_t* stale = get(size);
    kr_freemem(const_cast<std::uint8_t*>(stale));
    EXPECT_DEATH(*stale = 1, "use-after-poison");
    EXPECT_DEATH(kr_freemem(const_cast<std::uint8_t*>(stale)), "use-after-poison");
  }
  EXPECT_DEATH(static_cast<volatile std::uint8_t*>(get(100))[100] = 1, "use-after-poison");
}
#else
TEST(Allocator, RefusesASecondReleaseOfAnArea) {
  for (const std::size_t size : {9U, 46U, 100U}) {
    std::uint8_t* area = get(size);
    EXPECT_EQ(kr_freemem(area), size);
    EXPECT_EQ(kr_freemem(area), 0);
  }
}
#endif

}  // namespace
}  // namespace qrx
