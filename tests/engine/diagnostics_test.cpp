// The I/O trace and the allocation log. Each is set up once for a program, so each test runs in a
// program of its own.
#include <cstdlib>
#include <iostream>

#include "engine/cs_memory_log.h"
#include "engine/cs_trace.h"
#include "engine_fixture.h"

namespace qrx::testing {
namespace {

// Runs `work`, which writes `file`, in a fresh program, and matches what the file then holds.
void expect_written(void (*work)(), const char* file, const std::string& pattern) {
  // The threadsafe style starts the test binary again for the child, so state that is set up once
  // per program is untouched there. A plain fork would inherit it from this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto run = [&] {
    {
      // This needs the inner braces: _Exit runs no destructors, so the scratch directory has to be
      // gone before it.
      const engine_scratch scratch;
      work();
      std::fflush(nullptr);
      // EXPECT_EXIT matches what the child writes to stderr, so the file is sent there, after
      // fflush has emptied the C streams still holding some of it.
      std::cerr << read_file(file);
    }
    std::_Exit(0);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "^" + pattern + "$");
}

TEST(Trace, HasALineForEachTracedCall) {
  const auto work = [] {
    write_file("trace.txt", "an earlier run");
    const scoped_variable trace("VTIOCNT", "trace.txt");
    open_database test;
    test.take(cs_create("db", 1));
    cs_iocntreset();
    // Counts run on from the reset. The findall without partners and the find that misses get no
    // line, but their reads show in the next one, where reads go from 2 to 7. That line has dbkey
    // 0, as the name is already stored.
    const dbkey small = test.store(test.plain, "small");
    cs_findall(test.db, small);
    cs_find(test.db, test.plain, "missing");
    test.store(test.plain, "small");
    cs_relate(test.db, test.uses, small, small);
    cs_findrel(test.db, test.uses, small);
    cs_findall(test.db, small);
    cs_io = {.continuation_steps = 3, .chain_steps = 4};
    cs_find(test.db, test.plain, "small");
  };
  expect_written(work, "trace.txt",
                 "        4 store       1     2     0     0 small\n"
                 "        0 store       1     7     0     0 small\n"
                 "        4 relate      2     8     0     0 \\(null\\)\n"
                 "        4 findrel     2     9     0     0 \\(null\\)\n"
                 "        4 findall     2    10     0     0 \\(null\\)\n"
                 "        4 find        0     2     3     4 small\n");
}

TEST(Trace, CanBeOpenedByName) {
  const auto work = [] {
    cs_iocntopen("trace.txt");
    cs_iocnt(traced::nothing, "key", 7);
  };
  expect_written(work, "trace.txt",
                 "    dbkey function write  read chain oflow key\n\n"
                 "        7 nothing     0     0     0     0 key\n");
}

TEST(AllocationLog, ReportsMistakesAndWhatIsLeft) {
  const auto work = [] {
    // Room for two blocks: the third allocation pushes out "first", so freeing it later can't
    // locate it. Refused allocations are not counted, which leaves 10 + 4 * 5 + 100 = 130 bytes,
    // while all three frees are.
    MEM_INIT(2);
    MEM_CALLOC(0, 4, "none");
    MEM_CALLOC(4, 0, "none");
    MEM_MALLOC(0, "none");
    void* forgotten = MEM_MALLOC(10, "first");
    void* freed = MEM_CALLOC(4, 5, "second");
    MEM_MALLOC(100, "third");
    MEM_FREE(freed, "once", "text");
    MEM_FREE(freed, "twice", "text");
    MEM_FREE(forgotten, "late", "text");
    cs_memreport("end", "all done\n");
  };
  expect_written(work, "memerr.log",
                 "MEM_CALLOC\\(none\\): bad count 0\n"
                 "MEM_CALLOC\\(none\\): bad size 0\n"
                 "MEM_MALLOC\\(none\\): bad size 0\n"
                 "MEM_FREE\\(twice\\): \\(text\\) 0x[0-9A-F]+ already free\n"
                 "MEM_FREE\\(late\\): can't locate 0x[0-9A-F]+\\.\n"
                 "MEMORY REPORT\\(end\\): all done\n"
                 "Call counts by type:\n"
                 "           2 malloc\n"
                 "           1 calloc\n"
                 "           3 free\n"
                 "         130 total bytes\n"
                 "         130 peak allocation\n"
                 "Unfree report\n"
                 "      3-third 0x[0-9A-F]+\n"
                 "\n  1 allocations remain\\.\nend of MEMORY REPORT\n\n");
}

}  // namespace
}  // namespace qrx::testing
