// Failing transfers, a full disk and damaged files.
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <random>

#include "engine/cs_cache.h"
#include "engine/cs_transactions.h"
#include "engine/cs_writers.h"
#include "engine_fixture.h"

namespace qrx::testing {
namespace {

using ::testing::AnyOf;
using ::testing::ElementsAre;

// Fails one transfer, counted from 1, if it comes while this lives.
struct failing_transfer {
  // Transfers still to come up to and including the one that fails. It goes on below 0 afterwards,
  // so exactly one transfer fails and later ones pass.
  int countdown;

  explicit failing_transfer(int number) : countdown(number) {
    // The hook holds this object's address, so the object must stay where it was made until its
    // destructor takes the hook away.
    dos::set_transfer_fault([this](dos::transfer) { return --countdown == 0; });
  }
  ~failing_transfer() { dos::set_transfer_fault({}); }

  bool happened() const { return countdown <= 0; }
};

// Small pages with split records, overflow parts, an index of two levels and two free pages.
struct busy_database : test_database {
  dbkey hub = 0;
  dbkey split = 0;
  dbkey leaf = 0;

  // Pages of 400 bytes make 900 bytes of data span several pages. The hub gets 10 * 10 = 100 links
  // and each leaf 10, against the 4 link slots of an Item, so the rest need overflow parts.
  busy_database() : test_database({.page_size = 400, .slots = 4, .planned_records = 40}) {
    hub = store(item, "hub");
    split = store(item, "split", varied_text(900));
    for (int i = 0; i < 10; ++i) {
      leaf = store(item, "leaf" + std::to_string(i));
      for (int times = 0; times < 10; ++times) cs_relate(db, uses, hub, leaf);
    }
    // The "unrelate" update takes this link away, so it has to exist beforehand.
    cs_relate(db, uses, split, hub);
    cs_deletepos(db, store(plain, "freed", varied_text(900)));
  }
};

using operation = std::function<bool(const busy_database&)>;

// Each update returns true when it succeeds, and works on the records that busy_database has set
// up. The random damage test runs them too, one after another on one database.
const std::vector<std::pair<const char*, operation>> updates{
    {"store", [](const auto& t) { return t.store(t.item, "new", varied_text(2000)) != 0; }},
    {"modify",
     [](const auto& t) {
       return cs_findposupd(t.db, t.split) && cs_modify(t.db, t.split, bytes_of("x")) != 0;
     }},
    {"relate", [](const auto& t) { return cs_relate(t.db, t.uses, t.split, t.leaf); }},
    {"relate to the hub", [](const auto& t) { return cs_relate(t.db, t.uses, t.leaf, t.hub); }},
    {"unrelate", [](const auto& t) { return cs_unrel(t.db, t.uses, t.split, t.hub); }},
    {"delete", [](const auto& t) { return cs_deletepos(t.db, t.hub); }},
    {"define", [](const auto& t) { return cs_definerel(t.db, "needs", "isNeededBy") != nullptr; }},
    {"add an area", [](const auto& t) { return cs_addarea(t.db, "more.dat", 1); }},
};

// Runs the update once without a fault to learn the listing before and after it. Then it starts
// over from the same bytes with transfer 1 failing, then transfer 2 and so on, until the update
// makes fewer transfers than the number and succeeds.
void fail_each_transfer_in_turn(const operation& update, bool direct, const char* buffers) {
  busy_database test;
  const std::string start = read_file("db.mdb");
  const auto before = list_database("db");
  ASSERT_TRUE(update(test));
  const auto after = list_database("db");

  const scoped_variable cache("BUFFERCOUNT", buffers);
  // Each number comes twice: outcomes 0 and 1 both use transfer 1, outcomes 2 and 3 transfer 2.
  // The number grows only when outcomes becomes even.
  for (int number = 1, outcomes = 0;; ++outcomes, number += 1 - outcomes % 2) {
    SCOPED_TRACE(formatted("transfer %d", number));
    // The old handle is closed before the file is put back, so that nothing it still writes lands
    // on the restored bytes. The new one is opened with BUFFERCOUNT in place, and needs its direct
    // flag set again.
    test.handle.reset();
    write_file("db.mdb", start);
    test.reopen();
    test.db->direct = direct;
    const cs_fault_watch watch;
    {
      // The braces end the fault before the retry, the close and the checks, which must run
      // without one.
      const failing_transfer fault(number);
      const bool succeeded = update(test);
      // An update has to fail exactly when its transfer did. Success despite a fault means that an
      // error was swallowed, and failure without one that something else is wrong.
      ASSERT_NE(succeeded, fault.happened());
      if (succeeded) return;
    }
    ASSERT_THAT(cs_status, AnyOf(cs_code::read_failed, cs_code::write_failed));
    ASSERT_TRUE(saw_fault(watch));
    // Once the database is left as it is, and once the same handle tries again. Under a page
    // cache, a write that failed lost what the handle was told since the last flush, and it reads
    // the files afresh first.
    const bool retried = outcomes % 2 == 1;
    ASSERT_TRUE(!retried || std::string_view(buffers) == "0" || cs_lockwriter(test.db));
    ASSERT_TRUE(!retried || update(test));
    // Closing by hand gives a result to check, which resetting the handle would not. The file is
    // examined after that, with nothing left pending in the handle.
    ASSERT_TRUE(cs_close(test.handle.release()));
    ASSERT_TRUE(is_sound_database("db"));
    // After a retry the listing must match a single run of the update. Remains of the failed
    // attempt, such as a link made twice, would show here.
    ASSERT_EQ(list_database("db"), retried ? after : before);
  }
}

TEST(Faults, AnUpdateThatFailsAtAnyTransferChangesNothing) {
  for (const auto& [name, update] : updates) {
    SCOPED_TRACE(name);
    fail_each_transfer_in_turn(update, true, "0");
    fail_each_transfer_in_turn(update, true, "2");
    fail_each_transfer_in_turn(update, false, "0");
  }
}

TEST(Faults, CreateOpenAndCloseReportThemAndLeakNothing) {
  const engine_scratch scratch;
  const scoped_variable buffers("BUFFERCOUNT", "4");
  // One whole life of a database. The handle from cs_create is a temporary that closes at the end
  // of the condition, before cs_open runs. The last handle is released into cs_close so that a
  // failing close makes the result false.
  const auto life = [] {
    if (!cs_create("db", 2000)) return false;
    cs_database db = cs_open("db");
    return db && cs_define(db.get(), "T", 0, name_index::none) != nullptr && cs_close(db.release());
  };
  const std::size_t objects = kr_objects_in_use();
  for (int number = 1;; ++number) {
    const failing_transfer fault(number);
    const bool succeeded = life();
    ASSERT_NE(succeeded, fault.happened()) << number;
    // Checked after failures as well as after the final success, so an object left behind on an
    // early return shows at the number of the transfer that caused it.
    ASSERT_EQ(kr_objects_in_use(), objects) << number;
    if (succeeded) break;
  }
}

TEST(Faults, ACommitThatCannotWriteAPageWritesNoneAndReleasesAll) {
  const test_database test;
  const dbkey one = test.store(test.plain, "1", varied_text(4000));
  const dbkey two = test.store(test.plain, "2", varied_text(4000));
  test.db->direct = false;
  // Both changes wait in one transaction, so the commit has more than one page to write, and a
  // failure at a later transfer must not leave an earlier page changed.
  cs_begin(test.db);
  for (const dbkey record : {one, two}) {
    ASSERT_TRUE(cs_findposupd(test.db, record) &&
                cs_modify(test.db, record, std::array<std::uint8_t, 1>{}));
  }
  const std::string before = read_file("db.mdb");
  // A failed commit ends the transaction and drops its holds and changes, so every round begins a
  // new one and makes both changes again. The fault is spent by then and doesn't disturb them. The
  // transaction begun in the last round is the one committed after the loop.
  for (int number = 1; number <= 4; ++number) {
    const failing_transfer fault(number);
    EXPECT_REFUSED(cs_commit(test.db), write_failed);
    EXPECT_EQ(cs_isheld(test.db, one), hold_test::not_held);
    EXPECT_EQ(read_file("db.mdb"), before);
    cs_begin(test.db);
    for (const dbkey record : {one, two}) {
      ASSERT_TRUE(cs_findposupd(test.db, record) &&
                  cs_modify(test.db, record, std::array<std::uint8_t, 1>{}));
    }
  }
  EXPECT_TRUE(cs_commit(test.db));
  // The new data is one zero byte, yet the record keeps its size: the other 3999 bytes are zeros
  // too.
  EXPECT_EQ(test.data_of(two), std::string(4000, '\0'));
}

TEST(Faults, AFullDiskKeepsWhatWasStored) {
  // A write past the file size limit raises SIGXFSZ, which ends the process by default. With the
  // signal ignored the write fails instead, as it would on a full disk.
  const auto former_action = std::signal(SIGXFSZ, SIG_IGN);
  rlimit unlimited{};
  ::getrlimit(RLIMIT_FSIZE, &unlimited);
  // The room is 100 bytes more than a whole number of 400-byte pages, from none up to 19, so the
  // space runs out at a different point of the work in each round.
  for (std::size_t room = 100; room < 8000; room += 400) {
    const busy_database test;
    std::size_t lines = list_database("db").size();
    // Just the soft limit is lowered. The hard one stays, since an unprivileged process could not
    // raise it again afterwards.
    const rlimit full{std::filesystem::file_size("db.mdb") + room, unlimited.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &full);
    for (std::size_t i = 0; i < 30; ++i) {
      // The listing has one line for each record and one for each link, so each success adds 1 to
      // the expected count and a refused call adds nothing. Sizes vary from 0 to below 700 bytes:
      // i = 14 gives 742 % 700 = 42.
      lines += test.store(test.item, std::to_string(i), varied_text(i * 53 % 700)) != 0 ? 1U : 0U;
      for (int times = 0; times < 10; ++times) {
        lines += cs_relate(test.db, test.uses, test.leaf, test.hub) ? 1U : 0U;
      }
    }
    // Saved before the checks below, whose own calls could change it. The limit is lifted first as
    // well, so that they can write.
    const cs_code last_status = cs_status;
    ::setrlimit(RLIMIT_FSIZE, &unlimited);
    EXPECT_EQ(last_status, cs_code::write_failed);
    EXPECT_TRUE(is_sound_database("db"));
    EXPECT_EQ(list_database("db").size(), lines);
  }
  std::signal(SIGXFSZ, former_action);
}

TEST(Damage, InAHeaderIsRefusedAtOpen) {
  using enum cs_code;
  // Gives a function that does the harm later, when the example's database exists. It captures
  // copies, as the parameters are gone by then.
  const auto word = [](std::size_t offset, std::uint16_t value, const char* file = "db.mdb") {
    return [=] { put_number(offset, value, file); };
  };
  const auto cut = [](std::size_t size) {
    return [=] { std::filesystem::resize_file("db.mdb", size); };
  };
  // Offsets count from the start of the file. In the last example '2' is stored as the bytes "2"
  // and NUL, so the area named "2" names itself as the one that follows.
  const std::vector<std::tuple<const char*, std::function<void()>, cs_code>> examples{
      {"validity byte", word(286, 0), invalid},
      {"page size", word(26, 0), inconsistent},
      {"slots", word(28, 0), inconsistent},
      {"no hash table", word(12, 0), inconsistent},
      {"hash table beyond the file", word(14, 0x7000), inconsistent},
      {"short header", cut(100), read_failed},
      {"no page", cut(4096 + 4), inconsistent},
      {"another page size", word(26, 512, "2"), inconsistent},
      {"gap in the dbkeys", word(0, 200, "2"), inconsistent},
      {"circle of areas", word(30, '2', "2"), inconsistent},
  };
  for (const auto& [name, harm, code] : examples) {
    test_database test;
    ASSERT_TRUE(cs_addarea(test.db, "2", 1));
    // The database is closed before the harm, so that the closing handle can't write over it and
    // cs_open meets the damaged bytes.
    test.handle.reset();
    harm();
    const cs_fault_watch watch;
    EXPECT_EQ(refusal([] { return cs_open("db"); }), code) << name;
    EXPECT_TRUE(saw_fault(watch)) << name;
  }
}

TEST(Damage, InAPageIsAnErrorAndChangesNothing) {
  // One chain of the pages 0, 200 and 100. Record 4 goes on in 200, and 300 is free.
  using check = std::function<bool(const test_database&)>;
  // Looking for a name that isn't there walks the whole chain, so it meets the damage on whichever
  // page it lies. The reads go by dbkey and meet just the pages of their own record.
  const check find = [](const auto& t) { return cs_find(t.db, t.plain, "missing") != 0; };
  const check store = [](const auto& t) { return t.store(t.plain, "new", varied_text(4000)) != 0; };
  const check read = [](const auto& t) { return t.data_of(4).has_value(); };
  const check remove = [](const auto& t) { return cs_deletepos(t.db, 4); };
  const check read_whole = [](const auto& t) { return t.data_of(100).has_value(); };
  struct example {
    const char* name;
    // Finds the byte position from the dbkey after the records are stored, either of the page or
    // of the part. The offset is added to it.
    std::size_t (*position)(dbkey);
    dbkey key;
    std::size_t offset;
    // Two bytes replace the low half of wider fields, which is enough for these small numbers. In
    // "slot", 4090 is 4096 - 6, the place of the first slot of page 200, which then points at
    // itself.
    std::uint16_t value;
    std::vector<check> checks;
    cs_code code = cs_code::inconsistent;
  };
  for (const example& damage : std::vector<example>{
           {"validity byte", page_position, 200, 4, 0, {find, read, remove}, cs_code::invalid},
           {"free offset", page_position, 200, 6, 5000, {find, store, read}},
           {"free bytes", page_position, 100, 8, 4000, {find, store}},
           {"slot count", page_position, 100, 12, 101, {find, store}},
           {"free bytes that break the sum", page_position, 200, 8, 10, {find, store, read}},
           {"no slots in use", page_position, 100, 12, 0, {find, store}},
           {"free ring field of a page in use", page_position, 100, 16, 0xFF, {find, read_whole}},
           {"slot", page_position, 200, 4090, 4090, {find, store, read, remove}},
           {"circle of pages", page_position, 100, 4092, 200, {find, store}},
           {"chain out of the file", page_position, 100, 4092, 9900, {find, store}},
           {"chain into the free ring", page_position, 100, 4092, 300, {find, store}},
           {"back link", page_position, 200, 20, 150, {remove}},
           {"free ring", page_position, 300, 20, 100, {store, remove}},
           {"part length", part_position, 4, 0, 4090, {find, read, remove}},
           {"data length", part_position, 4, 4, 4000, {read, remove}},
           {"next part missing", part_position, 4, 8, 201, {read, remove}},
           {"next part is a record", part_position, 4, 8, 100, {read, remove}},
           {"circle of parts", part_position, 200, 8, 200, {read, remove}},
       }) {
    for (const bool writer : {false, true}) {
      SCOPED_TRACE(formatted("%s, %s", damage.name, writer ? "in place" : "copied"));
      const test_database test;
      // The writer reads pages where they lie in the file, and checks them there.
      ASSERT_TRUE(!writer || cs_lockwriter(test.db));
      test.store(test.plain, "whole", varied_text(4000));
      // The keys in the table rest on this layout, so it is asserted: the record begins at dbkey 4
      // on the first page and goes on at 200.
      ASSERT_THAT(parts_of(test.store(test.plain, "split", varied_text(5000))),
                  ElementsAre(4, 200));
      ASSERT_TRUE(cs_deletepos(test.db, test.store(test.plain, "freed", varied_text(4000))));
      put_number(damage.position(damage.key) + damage.offset, damage.value);
      const std::string before = read_file("db.mdb");
      // The attempts share one damaged database. That works because a refused call must write
      // nothing, which the comparison after the loop confirms for all of them together.
      for (const check& attempt : damage.checks) {
        const cs_fault_watch watch;
        EXPECT_EQ(refusal([&] { return attempt(test); }), damage.code);
        EXPECT_TRUE(saw_fault(watch));
      }
      EXPECT_TRUE(read_file("db.mdb") == before);
    }
  }
}

TEST(Damage, InALinkPartIsAFailedRead) {
  using check = std::function<bool(const test_database&, dbkey, dbkey)>;
  // An empty list is a proper answer, so the check asks the result whether the read failed.
  const check findall = [](const auto& t, dbkey a, dbkey) { return !cs_findall(t.db, a).failed(); };
  const check findall_typed = [](const auto& t, dbkey a, dbkey) {
    return !cs_findall(t.db, a, with_relations).failed();
  };
  const check findrel = [](const auto& t, dbkey a, dbkey) {
    return !cs_findrel(t.db, t.uses, a).failed();
  };
  const check remove = [](const auto& t, dbkey a, dbkey) { return cs_deletepos(t.db, a); };
  const check isrel = [](const auto& t, dbkey a, dbkey c) {
    return cs_isrel(t.db, t.uses, a, c) != link_test::failed;
  };
  // False can mean "no" or a failure, so the status decides. It is clear at the start because
  // refusal() resets it.
  const check many = [](const auto& t, dbkey a, dbkey) {
    return cs_hasmanyrels(t.db, a) || cs_status == cs_code::ok;
  };
  const check relate = [](const auto& t, dbkey a, dbkey c) {
    return cs_relate(t.db, t.uses, a, c);
  };
  const check unrel = [](const auto& t, dbkey a, dbkey c) { return cs_unrel(t.db, t.uses, a, c); };
  // The entries {uses, b} and {uses, c} begin at `at`.
  const auto code = [](std::size_t entry, std::int16_t value) {
    return [=](std::size_t at) { put_number(at + entry * link_entry_size, value); };
  };
  // In an entry the partner's dbkey lies 4 bytes after the start, where the code is.
  const auto partner = [](std::size_t entry, dbkey value) {
    return [=](std::size_t at) { put_number(at + entry * link_entry_size + 4, value); };
  };
  struct example {
    const char* name;
    std::function<void(std::size_t)> harm;
    std::vector<check> checks;
  };
  // Each example lists the calls that must notice it. A code of 0 marks an entry as free, so
  // clearing the first leaves a used one behind it. The checks isrel, many, relate and unrel are
  // left out where the damage is just in a partner or in what a code means.
  for (const example& damage : std::vector<example>{
           {"a used entry after a free one",
            code(0, 0),
            {findall, findall_typed, findrel, remove, isrel, many, relate, unrel}},
           {"a partner of 0", partner(1, 0), {findall, findall_typed, findrel, remove}},
           {"a code that no relation has", code(0, 99), {findall, findall_typed, findrel, remove}},
           {"the id of an entity type", code(1, -4), {findall, findall_typed, findrel, remove}},
           {"no NUL after the name",
            [](std::size_t at) { put_number<std::uint8_t>(at - 1, 'X'); },
            {findall, findall_typed, findrel, remove, isrel, many, relate, unrel}},
       }) {
    for (const bool writer : {false, true}) {
      SCOPED_TRACE(formatted("%s, %s", damage.name, writer ? "in place" : "copied"));
      const test_database test;
      ASSERT_TRUE(!writer || cs_lockwriter(test.db));
      const dbkey a = test.store(test.item, "a");
      const dbkey b = test.store(test.item, "b");
      const dbkey c = test.store(test.item, "c");
      ASSERT_TRUE(cs_relate(test.db, test.uses, a, b) && cs_relate(test.db, test.uses, a, c));
      // The links follow the part's header and the name with its NUL, here 2 bytes for "a". The
      // byte before this position is therefore that NUL, which the last example overwrites.
      damage.harm(part_position(a) + part_header_size + sizeof "a");
      const std::string before = read_file("db.mdb");
      for (const check& attempt : damage.checks) {
        const cs_fault_watch watch;
        EXPECT_EQ(refusal([&] { return attempt(test, a, c); }), cs_code::inconsistent);
        EXPECT_TRUE(saw_fault(watch));
      }
      EXPECT_TRUE(read_file("db.mdb") == before);
    }
  }
}

// The catalog's entries are bare dbkeys: one that is 0 is free, and so are all after it.
TEST(Damage, InTheCatalogIsAFailedRead) {
  test_database test;
  // Frees the first entry while those of the other types stay in use behind it.
  put_number<dbkey>(part_position(cs_catalog) + part_header_size, 0);
  const std::string before = read_file("db.mdb");
  EXPECT_REFUSED(cs_definerel(test.db, "needs", "isNeededBy"), inconsistent);
  std::vector<const cs_typedesc*> types;
  EXPECT_EQ(refusal([&] { return !cs_loadtypes(test.db, types).failed(); }), cs_code::inconsistent);
  test.handle.reset();
  EXPECT_REFUSED(cs_open("db"), inconsistent);
  EXPECT_TRUE(read_file("db.mdb") == before);
}

// A code that the handle does not know of may belong to a type that another program has defined:
// the catalog is read again, and past the handle's page cache, which may hold its old pages.
TEST(Damage, IsNotACodeThatAnotherHandleHasDefinedSince) {
  for (const char* buffers : {"0", "8"}) {
    SCOPED_TRACE(std::string("BUFFERCOUNT=") + buffers);
    // Small pages, so that the two records lie on pages that the reader has not read.
    test_database test({.page_size = 400, .slots = 4, .planned_records = 40});
    // Fillers before and after the two records spread the database over many small pages.
    const auto fill = [&test](int from) {
      for (int i = from; i < from + 8; ++i) {
        test.store(test.plain, "filler" + std::to_string(i), varied_text(300));
      }
    };
    fill(0);
    const dbkey a = test.store(test.item, "a", varied_text(300));
    const dbkey b = test.store(test.item, "b", varied_text(300));
    fill(8);
    const open_database other = second_handle();
    // Set after the other handle is open, so it applies to the reader that is reopened next. That
    // reader has loaded its types before "needs" is defined.
    const scoped_variable cache("BUFFERCOUNT", buffers);
    test.reopen();
    const relation_type_handle needs = cs_definerel(other.db, "needs", "isNeededBy");
    ASSERT_TRUE(cs_relate(other.db, needs, a, b) && cs_relate(other.db, other.uses, a, b));
    // The partner comes twice, once for each relation, so the link with the new code is neither
    // dropped nor taken for damage.
    EXPECT_THAT(cs_findall(test.db, a), ElementsAre(b, b));
    EXPECT_THAT(cs_findrel(test.db, test.uses, a), ElementsAre(b));
    EXPECT_TRUE(cs_deletepos(test.db, b));
    // Pages still in the cache have to reach the file before the soundness check reads it.
    EXPECT_TRUE(cs_flushcache(test.db));
    EXPECT_TRUE(is_sound_database("db"));
  }
}

// A page with the validity byte and nothing else reads as an empty one that keeps its trailer. One
// whose free offset and slots in use are 0 but that holds other bytes is damage.
TEST(Damage, APageThatWasNeverUsedReadsAsAnEmptyOne) {
  for (const bool all_zeros : {true, false}) {
    for (const bool writer : {false, true}) {
      SCOPED_TRACE(std::string(writer ? "in place" : "copied") + (all_zeros ? "" : ", not zeros"));
      const test_database test;
      ASSERT_TRUE(!writer || cs_lockwriter(test.db));
      test.store(test.plain, "first", varied_text(4000));
      const dbkey middle = test.store(test.plain, "middle", varied_text(4000));
      const dbkey last = test.store(test.plain, "last", varied_text(4000));
      ASSERT_EQ(page_base(test.db, last), page_base(test.db, middle) + 100);
      const std::size_t page = page_position(middle);
      if (all_zeros) {
        // Keeps the first 5 bytes, of which the last is the validity byte, and the 4 bytes of the
        // trailer from 4092 on, which lead to the next page of the chain.
        for (std::size_t at = page + 5; at < page + 4092; at += 1) put_number<std::uint8_t>(at, 0);
      } else {
        // Clears the free offset at 6 and the slots in use at 12, but leaves the record's bytes,
        // so the page can't pass for a blank one.
        put_number<std::uint16_t>(page + 6, 0);
        put_number<std::uint32_t>(page + 12, 0);
      }
      const std::string before = read_file("db.mdb");

      // A blank page is passed over and the search goes on to "last". A damaged one ends the
      // search, and the name counts as not read rather than as missing.
      EXPECT_EQ(cs_find(test.db, test.plain, "last"), all_zeros ? last : 0U);
      EXPECT_EQ(cs_find(test.db, test.plain, "middle"), 0U);
      EXPECT_EQ(cs_status, all_zeros ? cs_code::not_found : cs_code::inconsistent);
      EXPECT_EQ(test.data_of(middle), std::nullopt);
      EXPECT_TRUE(read_file("db.mdb") == before);
    }
  }
}

// Passes by ending, and under the sanitizers by touching nothing that it shouldn't.
TEST(Damage, AtRandomNeverCrashesOrHangs) {
  busy_database test;
  const std::string start = read_file("db.mdb");
  const std::uint64_t faults_before = cs_fault_count();
  // A fixed seed gives the same damage in every run, so a failing round can be repeated.
  std::mt19937 random(11);
  for (int round = 0; round < 600; ++round) {
    test.handle.reset();
    std::string bytes = start;
    for (int harms = 0; harms < 3;) {
      const std::size_t at = random() % bytes.size();
      // Zero bytes are skipped seven times out of eight, so that the harm falls mostly on bytes in
      // use. A skipped one doesn't count towards the three.
      if (bytes[at] == 0 && random() % 8 != 0) continue;
      // Half of the changes add a random number, the other half one from -4 to 4, which gives
      // lengths and dbkeys that are nearly right. The unsigned sum wraps and the cast keeps its
      // low byte, so 0 - 4 still lowers the byte by 4.
      const auto change = random() % 2 == 0 ? random() : random() % 9 - 4;
      bytes[at] = static_cast<char>(static_cast<std::uint8_t>(bytes[at]) + change);
      ++harms;
    }
    write_file("db.mdb", bytes);
    // Opening may be refused, which leaves the handle null, and the calls below then run on that.
    // Their results are ignored, as failure is expected.
    test.reopen();
    if (round % 2 == 1) cs_lockwriter(test.db);
    std::vector<const cs_typedesc*> types;
    cs_loadtypes(test.db, types);
    for (const dbkey partner : cs_findall(test.db, test.hub)) cs_findpos(test.db, partner);
    for (const auto& [name, update] : updates) update(test);
    cs_delete(test.db, test.item, "split");
  }
  // Over 600 rounds more than 400 faults must have been reported, which shows that the harm is
  // really met and not just passed by.
  EXPECT_GT(cs_fault_count(), faults_before + 400);
}

}  // namespace
}  // namespace qrx::testing
