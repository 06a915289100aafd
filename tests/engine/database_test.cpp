// Opening, areas, the dictionary, and programs that share a database.
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>

#include "engine/cs_cache.h"
#include "engine/cs_definitions.h"
#include "engine/cs_scans.h"
#include "engine/cs_transactions.h"
#include "engine/cs_writers.h"
#include "engine_fixture.h"

namespace qrx::testing {
namespace {

using ::testing::ElementsAre;

// Tries the lock on byte 4095, the last of the first page, so it fits only databases with pages of
// 4096 bytes. With smaller pages the last byte of the first page lies elsewhere, such as at 511
// for pages of 512.
bool is_writer_lock_free() {
  const dos::owned_file file = dos::open_file("db.mdb");
  dos::seek(*file, 4095);
  return dos::lock_range(*file, 1);
}

TEST(Database, RefusesBadNamesAndCounts) {
  const engine_scratch scratch;
  EXPECT_REFUSED(cs_create("", 1), bad_argument);
  EXPECT_REFUSED(cs_create("db", 0), bad_argument);
  EXPECT_REFUSED(cs_create("db", 2'000'000'000), bad_argument);
  EXPECT_REFUSED(cs_create("a.b", 1), dot_in_name);
  EXPECT_REFUSED(cs_create("nowhere\\db", 1), cannot_create);
  EXPECT_REFUSED(cs_open("a.b"), dot_in_name);
  EXPECT_REFUSED(cs_open("db"), cannot_open);
  EXPECT_REFUSED(cs_close(nullptr), bad_argument);

  // A dot counts only in the last part of a name: `a.b` is refused above, while a directory called
  // `v1.0` and a leading `.\` are accepted.
  std::filesystem::create_directory("v1.0");
  EXPECT_TRUE(cs_create("v1.0\\db", 1));
  EXPECT_TRUE(cs_open(".\\v1.0\\db"));
}

TEST(Database, NeedsANameAfterTheDirectory) {
  const engine_scratch scratch;
  std::filesystem::create_directory("d.ir");
  for (const char* name : {"d.ir/", "d.ir\\", "D:", "D:\\d.ir\\"}) {
    EXPECT_REFUSED(cs_create(name, 1), bad_argument) << name;
    EXPECT_REFUSED(cs_open(name), bad_argument) << name;
  }
  // An extension alone is a name with a '.'.
  for (const char* name : {".mdb", "d.ir/.x", "D:.x"}) {
    EXPECT_REFUSED(cs_create(name, 1), dot_in_name) << name;
    EXPECT_REFUSED(cs_open(name), dot_in_name) << name;
  }
  // The refused calls must leave no file behind: `d.ir` is still empty, and it is the one entry in
  // the scratch directory.
  EXPECT_TRUE(std::filesystem::is_empty("d.ir"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1);
}

TEST(Database, ChecksItsParametersAndFreezesThemWhileOpen) {
  const engine_scratch scratch;
  EXPECT_REFUSED(cs_setparam(CS_LOCKRETRY, -1), bad_argument);
  EXPECT_REFUSED(cs_setparam(CS_FILLFACTOR, 0), bad_argument);
  EXPECT_REFUSED(cs_setparam(CS_LINKTUNE, 0), bad_argument);
  EXPECT_REFUSED(cs_setparam(CS_SLOTSPERPAGE, 2), bad_setting);
  EXPECT_REFUSED(cs_setparam(CS_PAGESIZE, 399), bad_setting);
  EXPECT_REFUSED(cs_setparam(CS_PAGESIZE, 32768), bad_setting);
  // A zero is accepted for these two settings but does not switch them off. The handle opened
  // below is direct all the same and has 50 cache buffers.
  EXPECT_TRUE(cs_setparam(CS_DIRECT, 0));
  EXPECT_TRUE(cs_setparam(CS_BUFFERCOUNT, 0));

  const cs_database created = cs_create("db", 1);
  cs_database opened = cs_open("db");
  EXPECT_TRUE(opened->direct);
  EXPECT_EQ(opened->cache.capacity, 50U);
  EXPECT_REFUSED(cs_setparam(CS_PAGESIZE, 512), parameters_frozen);
  const scoped_variable page_size("PAGESIZE", "512");
  EXPECT_REFUSED(cs_create("second", 1), parameters_frozen);
  // `created` is still alive at this point, so it is the opened handle that froze the parameters.
  // Once that is closed, the next creation takes the 512 from the variable.
  opened.reset();
  EXPECT_EQ(cs_create("second", 1)->page_size, 512U);
}

TEST(Database, ChecksTheEnvironment) {
  struct example {
    const char* variable;
    const char* value;
    cs_code creating, opening;
  };
  using enum cs_code;
  // The two last columns differ where a setting matters to one call alone: a bad PAGESIZE stops a
  // creation but not the opening of an existing database, and a bad BUFFERCOUNT does the reverse.
  // A fill factor of 100 is accepted and 101 is not.
  for (const auto& [variable, value, creating, opening] :
       std::vector<example>{{"PAGESIZE", "399", bad_setting, ok},
                            {"FILLFACTOR", "101", bad_fill_factor, bad_fill_factor},
                            {"FILLFACTOR", "100", ok, ok},
                            {"LINKTUNE", "0", bad_setting, bad_setting},
                            {"BUFFERCOUNT", "-1", ok, bad_argument}}) {
    const engine_scratch scratch;
    // Made before the variable is set, so that `cs_open` has a good database to work on even in
    // the rows where the creation of `new` must fail.
    cs_create("db", 1);
    const scoped_variable setting(variable, value);
    EXPECT_EQ(cs_create("new", 1) != nullptr, creating == ok) << variable;
    EXPECT_EQ(cs_status, creating) << variable;
    EXPECT_EQ(cs_open("db") != nullptr, opening == ok) << variable;
    EXPECT_EQ(cs_status, opening) << variable;
  }
}

TEST(Database, AnEarlierStatusSurvivesBadArguments) {
  const test_database test;
  EXPECT_EQ(cs_find(test.db, test.item, "missing"), 0U);
  // A return of 0 is the sign of failure here; the status still belongs to the search before it,
  // so it cannot tell why this call failed.
  EXPECT_EQ(cs_store(test.db, nullptr, "a"), 0U);
  EXPECT_EQ(cs_status, cs_code::not_found);
}

TEST(Areas, ANewOneTakesTheNewPagesAndLeavesTheHeaderAlone) {
  test_database test;
  const std::string data = varied_text(4000);
  // Storing and deleting a large record first leaves freed room in the first area, so the keys
  // expected at the end also cover a database that is not fresh.
  ASSERT_TRUE(cs_deletepos(test.db, test.store(test.plain, "freed", data)));
  // The mark is the last byte of the first page, so it is part of the header copied next, and
  // adding an area must preserve it.
  ASSERT_TRUE(cs_setinuse(test.db, true));
  std::string header = read_file("db.mdb").substr(0, 4096);

  ASSERT_TRUE(cs_addarea(test.db, "more.dat", 250));
  // The expected header is the old one with eight bytes from offset 30 replaced by the new area's
  // name. A change anywhere else in the 4096 bytes fails the test.
  EXPECT_TRUE(read_file("db.mdb").starts_with(header.replace(30, 8, "more.dat")));
  const std::string added = read_file("more.dat");
  EXPECT_EQ(added.size(), 2 * 4096U);
  // The pairs are a byte offset and the int stored there. Offset 4096 begins the second page,
  // which repeats the 200 found at the start of the file.
  for (const auto& [offset, value] :
       {std::pair{0U, 200}, {4U, 299}, {8U, 3}, {12U, 0}, {16U, 0}, {20U, 3}, {4096U, 200}}) {
    EXPECT_EQ(number_at<int>(added, offset), value) << offset;
  }
  // Two records of 4000 bytes cannot share a page of 4096. The first gets a key below the 200 that
  // begins the new file, the second one beyond it.
  EXPECT_EQ(test.store(test.plain, "a", data), 100U);
  EXPECT_EQ(test.store(test.plain, "b", data), 300U);
  test.reopen();
  EXPECT_EQ(test.data_of(300), data);
}

TEST(Areas, AddingNeverHarmsAnExistingOne) {
  const test_database test;
  ASSERT_TRUE(cs_addarea(test.db, "more.dat", 1));
  // Neither the drive nor the capitals hide that this is `more.dat` again, so the existing file is
  // not overwritten.
  EXPECT_REFUSED(cs_addarea(test.db, "D:\\MORE.DAT", 1), cannot_create);
  EXPECT_REFUSED(cs_addarea(test.db, "db.mdb", 1), cannot_create);
  EXPECT_REFUSED(cs_addarea(test.db, std::string(256, 'n'), 1), area_name_too_long);
  EXPECT_TRUE(is_sound_database("db"));
}

TEST(Areas, AHandleFollowsWhatAnotherHasAdded) {
  const test_database test;
  const open_database reader = second_handle();
  const open_database adder = second_handle();
  const std::string data = varied_text(4000);
  test.store(test.plain, "a", data);
  // `test` and `reader` were both opened before this area existed. The first must still store into
  // the enlarged database, and the second must find the record with key 300 there.
  ASSERT_TRUE(cs_addarea(adder.db, "more.dat", 1));
  const dbkey record = test.store(test.plain, "b", data);
  EXPECT_EQ(record, 300U);
  EXPECT_EQ(reader.data_of(record), data);
  EXPECT_TRUE(is_sound_database("db"));
}

TEST(Areas, CanBeRenamedButForTheFirst) {
  test_database test;
  ASSERT_TRUE(cs_addarea(test.db, "two.dat", 1) && cs_addarea(test.db, "three.dat", 1));
  EXPECT_REFUSED(cs_changearea(test.db, "db.mdb", "x"), no_such_area);
  // Area names are compared exactly here, so capitals make it another name.
  EXPECT_REFUSED(cs_changearea(test.db, "TWO.DAT", "x"), no_such_area);
  EXPECT_REFUSED(cs_changearea(test.db, "two.dat", ""), bad_argument);
  EXPECT_REFUSED(cs_changearea(test.db, "", "x"), bad_argument);
  EXPECT_REFUSED(cs_changearea(test.db, "two.dat", std::string(256, 'n')), area_name_too_long);
  // This changes the name that the database records and leaves the file on disk alone. Until the
  // file itself is renamed below, the database cannot be opened.
  ASSERT_TRUE(cs_changearea(test.db, "two.dat", "2"));
  EXPECT_REFUSED(cs_open("db"), cannot_open);
  std::filesystem::rename("two.dat", "2");
  test.reopen();
  EXPECT_THAT(cs_areafiles(test.db), ElementsAre("db.mdb", "2", "three.dat"));
}

TEST(Dictionary, LoadsWhatWasDefined) {
  test_database test;
  // Defining a known name again gives back the existing type, and the differing arguments have no
  // effect: the other handle below still finds 4 link slots and an index.
  EXPECT_EQ(cs_define(test.db, "Item", 9, name_index::none), test.item);
  EXPECT_EQ(cs_define(test.db, "uses", 9, name_index::none), test.uses);
  const cs_database other = cs_open("db");
  cs_handle* db = other.get();

  const cs_typedesc* item = cs_gettype(db, "Item");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(std::tuple(item->kind, item->id, item->link_slots, item->indexed, item->definition),
            std::tuple(type_kind::entity, 4, 4, true, test.item->definition));
  // A type is loaded when it is asked for, and an inverse comes along with its relation. So
  // `isUsedBy` and its id -6 are unknown to this handle until `uses` has been requested.
  EXPECT_REFUSED(cs_gettype(db, "isUsedBy"), not_found);
  EXPECT_EQ(cs_typeof(db, -6), nullptr);
  const cs_typedesc* uses = cs_gettype(db, "uses");
  const cs_typedesc* inverse = cs_gettype(db, "isUsedBy");
  ASSERT_NE(inverse, nullptr);
  EXPECT_EQ(inverse->inverse, uses);
  EXPECT_EQ(cs_typeof(db, -6), inverse);
  // Plain is defined too, but it is absent because this handle was not asked for it.
  EXPECT_THAT(cs_loadedtypes(db), ElementsAre(item, inverse, uses));
}

TEST(Dictionary, AUserRecordCannotHideADefinition) {
  test_database test;
  test.store(test.plain, "Late");
  // The name is found, but on a user's record, which has its own status, distinct from
  // `not_found`. It does not block the definition that follows.
  EXPECT_REFUSED(cs_gettype(test.db, "Late"), not_a_definition);
  ASSERT_NE(cs_define(test.db, "Late", 0, name_index::none), nullptr);
  test.reopen();
  // Two records are now called Late. A handle without the type in memory must pick the definition.
  EXPECT_NE(cs_gettype(test.db, "Late"), nullptr);
}

TEST(Dictionary, ARefusedDefinitionLeavesNothing) {
  const test_database test;
  const std::string before = read_file("db.mdb");
  // `isUsedBy` is already taken as the inverse of `uses`, and in the next call the relation and
  // its inverse would claim the same name. In both cases the first name, `needs`, must not stay
  // behind.
  EXPECT_REFUSED(cs_definerel(test.db, "needs", "isUsedBy"), tree_refused);
  EXPECT_REFUSED(cs_definerel(test.db, "needs", "needs"), tree_refused);
  EXPECT_REFUSED(cs_define(test.db, "needs", -1, name_index::none), bad_argument);
  EXPECT_REFUSED(cs_define(test.db, std::string(256, 'n'), 0, name_index::none), bad_argument);
  EXPECT_REFUSED(cs_gettype(test.db, "needs"), not_found);
  EXPECT_TRUE(read_file("db.mdb") == before);
}

// A handle that loaded only one of two types with the same id would store records that read back
// as the other, so the database is not opened.
TEST(Dictionary, ADefinitionThatContradictsAnotherIsRefusedAtOpen) {
  struct example {
    const char* name;
    const char* type;    // whose definition is changed
    std::size_t offset;  // in its data
    std::int16_t value;
  };
  // The offsets lead to 16-bit numbers: a code at 0, the id at 2 and the link slots at 4. Item,
  // Plain and uses have the ids 4, 5 and 6, so writing 4 over Plain's id repeats that of Item.
  for (const example& damage : std::vector<example>{
           {"an id that another type has", "Plain", 2, 4},
           {"a code that a type has", "uses", 0, 5},
           {"an id that a relation has", "Item", 2, 6},
           {"negative link slots", "Item", 4, -1},
       }) {
    SCOPED_TRACE(damage.name);
    test_database test;
    // The lookup needs an open handle, while the damage is done after closing it, so that no open
    // handle takes part in the change.
    const dbkey definition = find_definition(test.db, damage.type);
    test.handle.reset();
    // The name is stored with a terminating null, hence the 1. For Plain it takes 6 bytes, so its
    // id, at offset 2 in the data, lies 8 bytes past the part header.
    const std::size_t name_size = std::string_view(damage.type).size() + 1;
    put_number(part_position(definition) + part_header_size + name_size + damage.offset,
               damage.value);
    const std::string before = read_file("db.mdb");
    EXPECT_REFUSED(cs_open("db"), inconsistent);
    EXPECT_TRUE(read_file("db.mdb") == before);
  }
}

TEST(Dictionary, ANewDefinitionDoesNotTakeTheIdOfADamagedOne) {
  test_database test;
  const dbkey definition = find_definition(test.db, "Plain");
  test.handle.reset();
  // Plain gets 7, the id that the next definition would get after Item, Plain and uses.
  put_number(part_position(definition) + part_header_size + sizeof("Plain") + 2, std::int16_t{7});
  // The database still opens, because 7 clashes with no other definition yet. The conflict arises
  // when a new type would be given that id, and the definition is then refused instead of moving
  // on to 8.
  const cs_database other = cs_open("db");
  ASSERT_NE(cs_gettype(other.get(), "Plain"), nullptr);
  const std::string before = read_file("db.mdb");
  EXPECT_REFUSED(cs_define(other.get(), "New", 0, name_index::none), inconsistent);
  EXPECT_REFUSED(cs_definerel(other.get(), "newly", "isNew"), inconsistent);
  EXPECT_TRUE(read_file("db.mdb") == before);
}

TEST(InUseMark, ChangesOnlyFromTheOtherState) {
  const test_database test({.page_size = 512});
  // A change to the state that already holds is refused with `locked`, so a program that gets true
  // knows that it made the change itself.
  EXPECT_REFUSED(cs_setinuse(test.db, false), locked);
  EXPECT_TRUE(cs_setinuse(test.db, true));
  EXPECT_REFUSED(cs_setinuse(test.db, true), locked);
  // With pages of 512 bytes the mark is at 511, the last byte of the first page: `~` while in use
  // and a space otherwise.
  EXPECT_EQ(read_file("db.mdb")[511], '~');
  EXPECT_TRUE(cs_isinuse(test.db));
  EXPECT_TRUE(cs_setinuse(test.db, false));
  EXPECT_EQ(read_file("db.mdb")[511], ' ');
  EXPECT_FALSE(cs_isinuse(test.db));
}

TEST(InUseMark, IsWonByOneProgram) {
  const test_database test;
  const auto claim = [](int) {
    // Opened before the hook is set, so the delay falls on the claim. `usleep` returns 0 on
    // success, which makes the hook report no fault and merely slow each transfer.
    const cs_database db = cs_open("db");
    // Holds each program up between its test and its set.
    dos::set_transfer_fault([](dos::transfer) { return ::usleep(20'000) != 0; });
    return cs_setinuse(db.get(), true);
  };
  EXPECT_EQ(successes_of(4, claim), 1);
}

TEST(WriterLock, LastsUntilReleasedOrClosed) {
  test_database test;
  ASSERT_TRUE(cs_lockwriter(test.db));
  // The mark and the writer lock concern the same byte of the file, so writing the mark twice must
  // not let the lock go.
  ASSERT_TRUE(cs_setinuse(test.db, true) && cs_setinuse(test.db, false));
  EXPECT_FALSE(is_writer_lock_free());
  EXPECT_TRUE(cs_unlockwriter(test.db));
  EXPECT_TRUE(is_writer_lock_free());
  ASSERT_TRUE(cs_lockwriter(test.db));
  test.handle.reset();
  EXPECT_TRUE(is_writer_lock_free());
}

// The journal's lock is the writer's while it holds its own, so another handle's unit of work
// waits its ten seconds for it and gives up, with a page cache too, whose change would otherwise
// wait in the cache; the handle then carries on as before.
TEST(WriterLock, KeepsOutAnotherHandlesWriteWithLocked) {
  for (const char* buffers : {"0", "8"}) {
    SCOPED_TRACE(formatted("BUFFERCOUNT %s", buffers));
    test_database test;
    const dbkey a = test.store(test.item, "a");
    const dbkey b = test.store(test.item, "b");
    {
      // The count is read at opening, so this block ends before `writer` is opened and the setting
      // applies to `test` alone.
      const scoped_variable cache("BUFFERCOUNT", buffers);
      test.reopen();
    }
    const open_database writer = second_handle();
    ASSERT_TRUE(cs_lockwriter(writer.db));
    const std::string before = read_file("db.mdb");
    const cs_fault_watch watch;
    EXPECT_REFUSED(cs_relate(test.db, test.uses, a, b), locked);
    EXPECT_FALSE(saw_fault(watch));
    EXPECT_TRUE(read_file("db.mdb") == before);
    ASSERT_TRUE(cs_unlockwriter(writer.db));
    // The same call succeeds once the lock is free, so the refusal has left nothing in the handle
    // that blocks later work.
    EXPECT_TRUE(cs_relate(test.db, test.uses, a, b));
    // With 8 buffers the new link may still be in the cache; the flush puts it where `writer` can
    // read it.
    EXPECT_TRUE(cs_flushcache(test.db));
    EXPECT_THAT(cs_findall(writer.db, b), ElementsAre(a));
  }
}

TEST(WriterLock, KeepsProgramsWithCachesApart) {
  const test_database test({.page_size = 512, .slots = 8, .planned_records = 50});
  const dbkey hub = test.store(test.item, "hub");
  const scoped_variable buffers("BUFFERCOUNT", "16");
  const auto write = [&](int number) {
    const open_database mine = second_handle();
    for (int i = 0; i < 200; ++i) {
      // The lock is taken and released in every round, and all programs add links to the same hub.
      // A page kept in a cache from an earlier round would therefore wipe out links that others
      // have added since.
      if (!cs_lockwriter(mine.db)) return false;
      const std::string name = std::to_string(i) + "-" + std::to_string(number);
      // Halfway through, every program adds an area named after the round and itself, such as
      // `100-2`, so the others must also notice new areas while they work.
      if (i == 100 && !cs_addarea(mine.db, name, 1)) return false;
      if (!cs_relate(mine.db, mine.uses, hub, mine.store(mine.item, name))) return false;
      if (!cs_unlockwriter(mine.db)) return false;
    }
    return true;
  };
  EXPECT_EQ(successes_of(4, write), 4);
  EXPECT_TRUE(is_sound_database("db"));
  // Four programs with 200 links each make 800; a lost update would leave fewer.
  EXPECT_EQ(cs_findrel(test.db, test.uses, hub).size(), 800U);
}

// A handle without the writer lock whose page cache holds a change keeps other writers out until
// its flush: else its copy of the page would go to the file later, over what they made of it.
TEST(WriterLock, AChangeInACacheKeepsOtherWritersOutUntilTheFlush) {
  for (const bool direct : {true, false}) {
    SCOPED_TRACE(direct ? "direct" : "transactions");
    test_database test;
    const dbkey hub = test.store(test.item, "hub");
    // Closed so that the first handle plays no part in the locking between `cached` and `writer`.
    test.handle.reset();
    open_database cached;
    {
      const scoped_variable buffers("BUFFERCOUNT", "8");
      cached.reopen();
    }
    cached.db->direct = direct;
    ASSERT_TRUE(cs_begin(cached.db));
    ASSERT_NE(cached.store(cached.item, "mine"), 0U);
    // The commit does not write the cached pages out, so in both modes the writer below is kept
    // waiting until the explicit flush.
    ASSERT_TRUE(cs_commit(cached.db));
    {
      const open_database writer = second_handle();
      EXPECT_REFUSED(cs_lockwriter(writer.db), locked);
      ASSERT_TRUE(cs_flushcache(cached.db));
      ASSERT_TRUE(cs_lockwriter(writer.db));
      ASSERT_TRUE(cs_relate(writer.db, writer.uses, hub, writer.store(writer.item, "theirs")));
      ASSERT_TRUE(cs_unlockwriter(writer.db));
    }
    // Stored after the other writer has changed the file, so this handle must work from the new
    // pages and not from its older copies.
    ASSERT_NE(cached.store(cached.item, "more"), 0U);
    // Closing by hand gives a result to check; it also has to write out `more`, which the listing
    // below expects.
    EXPECT_TRUE(cs_close(cached.handle.release()));
    EXPECT_THAT(list_database("db"), ElementsAre("Item hub", "Item hub -uses-> Item theirs",
                                                 "Item mine", "Item more", "Item theirs"));
    EXPECT_TRUE(is_sound_database("db"));
  }
}

// The journal's lock that a change in the cache took becomes the writer's, and stays with it.
TEST(WriterLock, TakenWithAChangeInTheCacheKeepsOthersOut) {
  test_database test;
  const dbkey a = test.store(test.item, "a");
  const dbkey b = test.store(test.item, "b");
  {
    const scoped_variable buffers("BUFFERCOUNT", "8");
    test.reopen();
  }
  // The change stays in the cache without a flush, so this handle already holds the journal's lock
  // when it asks for the writer lock.
  ASSERT_NE(test.store(test.item, "cached"), 0U);
  ASSERT_TRUE(cs_lockwriter(test.db));
  const open_database other = second_handle();
  const std::string before = read_file("db.mdb");
  EXPECT_REFUSED(cs_relate(other.db, other.uses, a, b), locked);
  EXPECT_TRUE(read_file("db.mdb") == before);
}

TEST(WriterLock, FindsAnAreaThatWasMoved) {
  const test_database test;
  ASSERT_TRUE(cs_addarea(test.db, "old.dat", 1));
  // A copy, not a rename: the new name belongs to a different file, so a handle that went on using
  // `old.dat` would not be working on the area that the database now names.
  std::filesystem::copy_file("old.dat", "new.dat");
  ASSERT_TRUE(cs_changearea(second_handle().db, "old.dat", "new.dat"));
  std::filesystem::remove("old.dat");
  ASSERT_TRUE(cs_lockwriter(test.db));
  const dbkey record = test.store(test.plain, "a", varied_text(4000));
  EXPECT_EQ(second_handle().data_of(record), varied_text(4000));
}

TEST(WriterLock, ASignalWaitsForTheOperationAndTheCache) {
  const test_database test;
  const scoped_variable buffers("BUFFERCOUNT", "16");
  const auto interrupted = [](int) {
    const open_database mine = second_handle();
    cs_lockwriter(mine.db);
    // `sent` lets the signal go out once, at the first transfer after the lock is taken.
    // `std::raise` returns 0, so the hook reports no fault and the store can go on.
    dos::set_transfer_fault([sent = false](dos::transfer) mutable {
      return !std::exchange(sent, true) && std::raise(SIGTERM) != 0;
    });
    // The first store runs to its end and the signal then ends the program, so this return is not
    // reached and the count of successes is 0.
    return mine.store(mine.item, "finished") != 0 && mine.store(mine.item, "never begun") != 0;
  };
  EXPECT_EQ(successes_of(1, interrupted), 0);
  // The record is in the file although it was stored through a cache, so the cache was written out
  // before the program ended.
  EXPECT_THAT(list_database("db"), ElementsAre("Item finished"));
  EXPECT_TRUE(is_sound_database("db"));
}

TEST(Readers, SurviveAWriterAtWork) {
  const test_database test({.page_size = 512, .slots = 8, .planned_records = 10});
  const dbkey hub = test.store(test.item, "hub");
  const auto work = [&](int number) {
    const open_database mine = second_handle();
    for (int i = 0; i < 3000; ++i) {
      // 7 and 200 have no common factor, so 200 rounds visit every name once, and 3000 rounds make
      // 15 passes. The writer stores a name in one pass and deletes it in the next: `0` is stored
      // at round 0 and deleted at round 200.
      const std::string name = std::to_string(i * 7 % 200);
      const dbkey found = cs_find(mine.db, mine.item, name);
      // Program 0 is the writer and the others read without a lock. Their results are ignored,
      // since a partner may be deleted between the listing and the search; what counts is that
      // they reach the end.
      if (number != 0) {
        for (const dbkey partner : cs_findall(mine.db, hub)) cs_findpos(mine.db, partner);
        cs_btnext(mine.db, mine.item, name);
      } else if (found != 0 ? !cs_deletepos(mine.db, found)
                            : !cs_relate(mine.db, mine.uses, hub, mine.store(mine.item, name))) {
        return false;
      }
    }
    return true;
  };
  EXPECT_EQ(successes_of(3, work), 3);
  EXPECT_TRUE(is_sound_database("db"));
}

}  // namespace
}  // namespace qrx::testing
