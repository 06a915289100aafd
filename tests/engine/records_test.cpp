// Records, links and transactions, as a caller sees them.
#include <random>

#include "engine/cs_trace.h"
#include "engine/cs_transactions.h"
#include "engine/cs_writers.h"
#include "engine_fixture.h"
#include "platform/dos/file.h"

namespace qrx::testing {
namespace {

using namespace std::string_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// The buffer starts full of '?' and the result of cs_find is dropped, so a byte that the call
// leaves alone shows up as '?' in the returned text. The text always has the full size asked for,
// zeros included.
std::string found_bytes(cs_handle* db, entity_type_handle type, std::string_view name,
                        std::size_t size) {
  std::vector<std::uint8_t> out(size, '?');
  cs_find(db, type, name, out);
  return std::string(chars_of(out));
}

// A record with a link to each of so many new ones.
struct star {
  dbkey hub = 0;
  std::vector<dbkey> partners;
};

// All partners are stored before the first link is made. The order of `partners` is therefore also
// the order of the hub's links, which later tests compare with what cs_findrel returns.
star make_star(const open_database& test, int partners) {
  star made{.hub = test.store(test.item, "hub")};
  for (int i = 0; i < partners; ++i)
    made.partners.push_back(test.store(test.item, std::to_string(i)));
  for (const dbkey partner : made.partners) cs_relate(test.db, test.uses, made.hub, partner);
  return made;
}

TEST(Records, AreFoundByTypeAndName) {
  const test_database test;
  const dbkey item = test.store(test.item, "same", "one");
  const dbkey plain = test.store(test.plain, "same", "two");
  // A name has to be unique within its type only: "same" was just accepted for a second type,
  // while a second one of the first type is refused.
  EXPECT_REFUSED(test.store(test.item, "same"), duplicate);
  EXPECT_EQ(cs_find(test.db, test.item, "same"), item);
  EXPECT_EQ(cs_find(test.db, test.plain, "same"), plain);
  // The beginning of a stored name is no match; names are compared whole.
  EXPECT_REFUSED(cs_find(test.db, test.item, "sam"), not_found);

  ASSERT_TRUE(cs_relate(test.db, test.uses, item, plain));
  EXPECT_EQ(found_bytes(test.db, test.item, "same", 2), "on");
  // A buffer larger than the three bytes of data is filled with what follows them in the record:
  // here the entry of the link just made, then zeros. A smaller one, as above, gets just the first
  // bytes.
  EXPECT_EQ(found_bytes(test.db, test.item, "same", 40), "one\6\0\0\0\5"s + std::string(32, '\0'));
  // With a null type the copy starts at the head of the record instead of at its data: 12 bytes of
  // header, 5 for the name and its closing zero, then 2 of data make the 19 asked for.
  EXPECT_EQ(found_bytes(test.db, nullptr, "same", 19), "\64\0\4\0\3\0\0\0\0\0\0\0same\0on"s);

  EXPECT_TRUE(cs_delete(test.db, test.item, "same"));
  EXPECT_REFUSED(cs_delete(test.db, test.item, "same"), not_found);
  EXPECT_THAT(list_database("db"), ElementsAre("Plain same = two"));
}

// The size given at the store is fixed. Of 2000 new bytes the first 1000 are kept; 5 new bytes are
// followed by 995 zeros, so nothing of the older text shows through. Pages of 400 bytes make the
// update run over several parts.
TEST(Records, ModifyKeepsTheSizeOfTheData) {
  const test_database test({.page_size = 400});
  const dbkey record = test.store(test.item, "a", varied_text(1000));
  EXPECT_EQ(cs_modify(test.db, record, bytes_of(varied_text(2000, 7))), record);
  EXPECT_EQ(found_bytes(test.db, test.item, "a", 1001), varied_text(1000, 7) + '\0');
  cs_modify(test.db, record, bytes_of("short"));
  // Empty data is refused outright and is not read as a wish to fill the record with zeros; the
  // check below still finds "short".
  EXPECT_REFUSED(cs_modify(test.db, record, {}), bad_argument);
  EXPECT_EQ(test.data_of(record), "short" + std::string(995, '\0'));
}

// Sizes are chosen on both sides of each limit. With 400-byte pages `room` is 358: a name of 357
// bytes can stand without data, one of 358 only with data, one of 714 is the longest with data,
// and 715 is refused in any case.
TEST(Records, OfAnyShapeAreStoredWholeOrRefused) {
  for (const int page_size : {400, 401, 1024, 32767}) {
    const test_database test({.page_size = page_size, .slots = 3});
    const auto room = static_cast<std::size_t>(page_size) - 42;  // the body of the largest part
    const dbkey partner = test.store(test.plain, "partner");
    for (const std::size_t name_size :
         {1UL, room / 2, room - 1, room, 2 * room - 2, 2 * room - 1}) {
      // The last two sizes straddle the limit on the whole record: 13 + 1 + 32753 is exactly
      // 32767, and one byte more is refused.
      for (const std::size_t data_size : {0UL, 1UL, room, 32753UL, 32754UL}) {
        SCOPED_TRACE(formatted("%d %d %d", page_size, name_size, data_size));
        const std::string name = varied_text(name_size);
        const std::string data = varied_text(data_size, 5);
        // The total is limited to 32767 bytes whatever the page size. For the largest page this
        // limit is met before the one on names: 2 * room - 2 is 65448 there, far too long by
        // itself.
        const bool possible = 13 + name_size + data_size <= 32767 &&
                              name_size < (data_size == 0 ? room : 2 * room - 1);
        if (!possible) {
          EXPECT_REFUSED(test.store(test.plain, name, data), bad_argument);
          continue;
        }
        const dbkey record = test.store(test.plain, name, data);
        ASSERT_TRUE(cs_relate(test.db, test.uses, record, partner));
        // The longer name agrees with the stored one in all its bytes, so only a comparison that
        // also minds the end tells them apart.
        EXPECT_REFUSED(cs_find(test.db, test.plain, name + "x"), not_found);
        EXPECT_EQ(cs_find(test.db, test.plain, name), record);
        EXPECT_TRUE(cs_findpos(test.db, record).value_or(cs_record{}).name == name);
        EXPECT_TRUE(test.data_of(record) == data);
        EXPECT_THAT(cs_findall(test.db, record), ElementsAre(partner));
        // The check has to come while the record and its link still exist; the delete that follows
        // gives the next combination the same start, with the partner as the only record.
        ASSERT_TRUE(is_sound_database("db"));
        ASSERT_TRUE(cs_deletepos(test.db, record));
      }
    }
    // After all those deletes the partner is left with no trace of its former links.
    EXPECT_THAT(list_database("db"), ElementsAre("Plain partner"));
  }
}

// At this page size the other type takes names of up to 714 bytes, as the test above shows, so it
// is the index that sets the tighter limit here. The refused store must leave no record behind,
// and the index must still take the next name.
TEST(Records, ANameThatTheIndexCannotTakeIsNotStored) {
  const test_database test({.page_size = 400});
  EXPECT_REFUSED(test.store(test.item, varied_text(500), "data"), index_error);
  EXPECT_THAT(list_database("db"), IsEmpty());
  EXPECT_TRUE(is_sound_database("db"));
  EXPECT_NE(test.store(test.item, "short"), 0U);
  EXPECT_TRUE(is_sound_database("db"));
}

// Six keys that lead to no user record go through each kind of update. All must be refused with a
// plain "not found", without a byte of the file changed and without a fault being noted.
TEST(Records, UpdatesRefuseWhatIsNoUserRecord) {
  const test_database test;
  const dbkey record = test.store(test.item, "a", varied_text(5000));
  const dbkey deleted = test.store(test.item, "b");
  ASSERT_TRUE(cs_deletepos(test.db, deleted));
  // The text is long enough to need a second part. Its key leads to a real piece of a record, but
  // not to the start of one.
  const dbkey continuation = parts_of(record)[1];
  const std::string before = read_file("db.mdb");
  const cs_fault_watch watch;

  for (const dbkey key :
       {deleted, test.item->index_root, test.item->definition, continuation, 99U, 0xFFFFFFFFU}) {
    SCOPED_TRACE(key);
    EXPECT_REFUSED(cs_modify(test.db, key, bytes_of("x")), not_found);
    EXPECT_REFUSED(cs_deletepos(test.db, key), not_found);
    EXPECT_REFUSED(cs_relate(test.db, test.uses, record, key), not_found);
    EXPECT_REFUSED(cs_unrel(test.db, test.uses, key, record), not_found);
    // Reading is more lenient than updating: a continuation can be read by its own key, and gives
    // the tail of the data, as checked below.
    if (key != continuation) {
      EXPECT_REFUSED(cs_findpos(test.db, key), not_found);
    }
  }
  EXPECT_TRUE(cs_findall(test.db, test.item->index_root).failed());
  // The answer has three values, so that a key which cannot be read is not mistaken for a link
  // that is absent.
  EXPECT_EQ(cs_isrel(test.db, test.uses, deleted, record), link_test::failed);
  EXPECT_TRUE(varied_text(5000).ends_with(test.data_of(continuation).value_or("?")));
  // Zero is an invalid argument and not merely a key without a record, hence the other code.
  EXPECT_REFUSED(cs_deletepos(test.db, 0), bad_argument);
  // Relations and entity types do not stand in for each other: the first call passes an entity
  // type as the relation, the next stores a record under a relation.
  EXPECT_REFUSED(cs_relate(test.db, test.item, record, record), bad_argument);
  EXPECT_REFUSED(test.store(test.uses, "c"), bad_argument);
  // Names are kept with a closing zero, so one with a zero inside is refused instead of being cut
  // short at "c".
  EXPECT_REFUSED(test.store(test.item, "c\0d"s), bad_argument);
  EXPECT_TRUE(read_file("db.mdb") == before);
  EXPECT_FALSE(saw_fault(watch));
}

TEST(Records, WithoutANameDoNotStartInAnIndexPage) {
  test_database test;
  const dbkey named = test.store(test.item, "a");
  test.reopen();  // the fill page is now the last one, the index root
  // The data begins with a zero byte on purpose. It has to come back with all five bytes, not as
  // an empty text.
  const dbkey record = cs_storeunnamed(test.db, test.item, bytes_of("\0data"s));
  // The key lies past the page of the index root, which shows that the record opened a page of its
  // own.
  EXPECT_EQ(record, 200U);
  EXPECT_TRUE(cs_relate(test.db, test.uses, record, named));
  EXPECT_EQ(test.data_of(record), "\0data"s);
  EXPECT_TRUE(is_sound_database("db"));
  EXPECT_TRUE(cs_deletepos(test.db, record));
  EXPECT_THAT(list_database("db"), ElementsAre("Item a"));
}

TEST(Records, WithoutANameDoNotStartInAFreePage) {
  test_database test;
  ASSERT_EQ(test.store(test.plain, "a", varied_text(4000)), 100U);
  ASSERT_TRUE(cs_deletepos(test.db, 100));
  test.reopen();  // the fill page is now the last one, which is free
  // This makes sure of the starting point: the page of the deleted record must really be free, or
  // the store below would not meet the case under test.
  ASSERT_EQ(raw::read_database("db").free_anchor, 100U);
  const dbkey record = cs_storeunnamed(test.db, test.plain, bytes_of(varied_text(3000)));
  EXPECT_NE(record, 0U);
  EXPECT_EQ(test.data_of(record), varied_text(3000));
  EXPECT_TRUE(is_sound_database("db"));
}

TEST(Links, AreSeenFromBothEnds) {
  const test_database test;
  const dbkey a = test.store(test.item, "a");
  const dbkey b = test.store(test.item, "b");
  const auto* needs = cs_definerel(test.db, "needs", "isNeededBy");
  // A relation and its inverse describe the same kind of link from opposite ends, so these two
  // calls make two equal links from a to b. Duplicates are kept, and both are listed below.
  ASSERT_TRUE(cs_relate(test.db, test.uses, a, b) && cs_relate(test.db, test.uses->inverse, b, a));
  // What counts is the number of different relations, not of links: two links of one relation are
  // not "many", a third of another relation makes them so.
  EXPECT_FALSE(cs_hasmanyrels(test.db, a));
  ASSERT_TRUE(cs_relate(test.db, needs, a, b));
  EXPECT_TRUE(cs_hasmanyrels(test.db, a));
  EXPECT_THAT(cs_findrel(test.db, test.uses, a), ElementsAre(b, b));
  EXPECT_THAT(cs_findrel(test.db, test.uses, b), IsEmpty());
  EXPECT_EQ(cs_isrel(test.db, test.uses, a, b), link_test::present);
  EXPECT_EQ(cs_isrel(test.db, test.uses, b, a), link_test::absent);

  // Removing a link that does not exist is no error. The direction matters: b is only the target
  // of this relation, so nothing is removed.
  EXPECT_TRUE(cs_unrel(test.db, test.uses, b, a));
  EXPECT_EQ(cs_status, cs_code::ok);
  // One call removes one of the two equal links. What b still has is the other one and the link by
  // `needs`, hence two entries for a.
  EXPECT_TRUE(cs_unrel(test.db, test.uses, a, b));
  const open_database other = second_handle();  // which has not loaded `needs`
  EXPECT_THAT(cs_findall(other.db, b), ElementsAre(a, a));
  // Asked for relations as well, the list leaves out the link whose relation this handle does not
  // know, so one of the two remains.
  const link_list links = cs_findall(other.db, b, with_relations);
  ASSERT_THAT(links, SizeIs(1));
  EXPECT_EQ(links[0].relation, other.uses->inverse);
}

TEST(Links, OnlyTheEmptiedOverflowPartGoes) {
  const test_database test({.page_size = 400, .planned_records = 100});
  auto [hub, partners] = make_star(test, 200);
  std::vector<dbkey> parts = parts_of(hub);
  ASSERT_GE(parts.size(), 4U);
  // A list asked for by the key of a part runs from that part to the end of the record. The links
  // in the third part are thus those listed from it, less those listed from the fourth. Both lists
  // must be taken before the first removal.
  const std::size_t after = cs_findall(test.db, parts[3]).size();
  const dbkey_list from_middle = cs_findall(test.db, parts[2]);
  for (std::size_t i = 0; i < from_middle.size() - after; ++i) {
    ASSERT_TRUE(cs_unrel(test.db, test.uses, hub, from_middle[i]));
    std::erase(partners, from_middle[i]);
  }
  // The emptied part drops out of the chain, and its neighbours keep their keys and their order.
  parts.erase(parts.begin() + 2);
  EXPECT_EQ(parts_of(hub), parts);
  EXPECT_THAT(cs_findrel(test.db, test.uses, hub), ElementsAreArray(partners));
  EXPECT_TRUE(is_sound_database("db"));
}

// A partner that cannot be read, or that lacks its entry for the way back, is damage: the delete
// stops there and changes nothing, so that no link is left one-sided.
TEST(Links, ADeleteStopsAtAPartnerThatIsGone) {
  for (const bool gone : {true, false}) {
    SCOPED_TRACE(gone ? "no record" : "no entry back");
    const test_database test;
    const auto [hub, partners] = make_star(test, 2);
    if (gone) {
      // The position is that of the partner's key in the first entry of the hub: 12 bytes of
      // header, the name with its zero, which `sizeof` counts, then 4 bytes into the entry. No
      // record has the key 77.
      put_number<dbkey>(part_position(hub) + 12 + sizeof "hub" + 4, 77);
    } else {
      // An entry starts with the number of its relation; zero there takes away the way back. The
      // damage is at the second partner, so a delete that goes through the links in order has
      // already passed a good one when it meets it.
      put_number<std::int16_t>(part_position(partners[1]) + 12 + sizeof "1", 0);
    }
    const std::string before = read_file("db.mdb");
    EXPECT_FALSE(cs_deletepos(test.db, hub));
    EXPECT_EQ(cs_status, cs_code::inconsistent);
    EXPECT_TRUE(read_file("db.mdb") == before);
  }
}

// Hints may save work but must not alter the result. The same random work is done with them and
// with none, and the two files have to agree byte for byte. Both runs depend on drawing the same
// numbers in the same order.
TEST(Links, LandInTheSamePlacesWithAndWithoutHints) {
  enum class mode { direct, transactions, rollbacks };
  const auto run = [](mode how, bool with_hints) {
    const test_database test({.page_size = 400, .slots = 10, .planned_records = 100});
    auto [hub, partners] = make_star(test, 300);
    if (how != mode::direct) {
      EXPECT_TRUE(cs_lockwriter(test.db));
      test.db->direct = false;
    }
    std::mt19937 random(5);
    for (int step = 0; step < 4000; ++step) {
      // Clearing the hints before each step forces the plain search for a free entry, which is the
      // yardstick for the other run.
      if (!with_hints) test.db->link_hints.clear();
      if (how == mode::rollbacks && step % 10 == 0) cs_begin(test.db);
      const dbkey_list linked = cs_findall(test.db, hub);
      // Runs of removals near the front empty whole parts.
      if (step / 100 % 3 == 0 || random() % 4 == 0) {
        // An index below 40 needs a hub with that many links. It starts with 300; a hundred
        // removals bring it to about 200, and the next two hundred steps add about 150 and remove
        // about 50.
        cs_unrel(test.db, test.uses, hub, linked[random() % (step % 8 == 0 ? linked.size() : 40)]);
      } else {
        cs_relate(test.db, test.uses, hub, partners[random() % partners.size()]);
      }
      if (how == mode::rollbacks && step % 10 == 9) {
        // Ten steps make a transaction, and each third one is rolled back, so hints gained in work
        // that was undone are put to the test as well.
        EXPECT_TRUE(step / 10 % 3 == 0 ? cs_rollback(test.db) : cs_commit(test.db));
      }
    }
    EXPECT_TRUE(is_sound_database("db"));
    return read_file("db.mdb");
  };
  for (const mode how : {mode::direct, mode::transactions, mode::rollbacks}) {
    EXPECT_TRUE(run(how, true) == run(how, false)) << static_cast<int>(how);
  }
}

// The second handle frees the entries and then gives the partners links to another record before
// those to the hub. Entries for the hub therefore need not lie where the first handle saw them,
// and its next link has to land properly all the same.
TEST(Links, AHintSurvivesTheWorkOfAnotherHandle) {
  const test_database test({.page_size = 400, .planned_records = 100});
  const auto [hub, partners] = make_star(test, 200);
  const open_database other = second_handle();
  const dbkey rival = other.store(other.item, "rival");
  for (const dbkey partner : partners) cs_unrel(other.db, other.uses, hub, partner);
  for (const dbkey partner : partners) cs_relate(other.db, other.uses, partner, rival);
  for (const dbkey partner : partners) cs_relate(other.db, other.uses, partner, hub);
  ASSERT_TRUE(cs_relate(test.db, test.uses, hub, rival));
  EXPECT_TRUE(is_sound_database("db"));
}

// What a program remembers of a record's links, another may change whenever the first lets the
// writer lock go or works without it. (Another handle of the same program makes it forget at once.)
TEST(Links, AreNotRememberedPastTheWorkOfAnotherProgram) {
  struct example {
    const char* name;
    const char* buffers;
    bool first_locked;  // while the hub gets its first 40 links
    bool last_locked;   // while it gets the last
  };
  for (const int page_size : {400, 4096}) {
    for (const example& how : {example{"the lock let go", "0", true, false},
                               example{"the lock let go, with a cache", "8", true, false},
                               example{"the lock taken again", "0", true, true},
                               example{"the lock taken again, with a cache", "8", true, true},
                               example{"never the lock", "0", false, false}}) {
      SCOPED_TRACE(formatted("page size %d, %s", page_size, how.name));
      const engine_scratch scratch;
      const scoped_variable cache("BUFFERCOUNT", how.buffers);
      // The page size and the slots are set before the create, since they shape the new file.
      cs_setparam(CS_PAGESIZE, page_size);
      cs_setparam(CS_SLOTSPERPAGE, page_size == 400 ? 10 : 100);
      open_database a;
      a.take(cs_create("db", 100));
      a.reopen();  // with the cache
      // Its links go into parts of their own once its page is full.
      const dbkey hub =
          a.store(a.plain, "hub", varied_text(static_cast<std::size_t>(page_size) - 200));
      std::vector<dbkey> partners;
      // This makes 41 partners: forty are linked before the other program's work, and the last one
      // after it.
      for (int i = 0; i <= 40; ++i) partners.push_back(a.store(a.item, std::to_string(i)));
      ASSERT_TRUE(!how.first_locked || cs_lockwriter(a.db));
      for (std::size_t i = 0; i < 40; ++i) ASSERT_TRUE(cs_relate(a.db, a.uses, hub, partners[i]));
      // Without hints at this point there would be nothing to go stale, and the rest would prove
      // nothing.
      ASSERT_FALSE(a.db->link_hints.empty());
      ASSERT_TRUE(!how.first_locked || cs_unlockwriter(a.db));
      // The link removed is the last that the hub got, so the place where its links end is no
      // longer where the first program left it.
      const auto unrelate_the_last = [&](int) {
        const open_database b = second_handle();
        return cs_lockwriter(b.db) && cs_unrel(b.db, b.uses, hub, partners[39]) &&
               cs_unlockwriter(b.db);
      };
      ASSERT_EQ(successes_of(1, unrelate_the_last), 1);
      ASSERT_TRUE(!how.last_locked || cs_lockwriter(a.db));
      ASSERT_TRUE(cs_relate(a.db, a.uses, hub, partners[40]));
      // The handle is closed before the check, which reads the file through a fresh one.
      a = {};
      // Partners 0 to 38 remain, then comes 40, which was linked after 39 had gone.
      std::vector<dbkey> expected(partners.begin(), partners.begin() + 39);
      expected.push_back(partners[40]);
      const open_database check = second_handle();
      EXPECT_THAT(cs_findrel(check.db, check.uses, hub), ElementsAreArray(expected));
      EXPECT_TRUE(is_sound_database("db"));
    }
  }
}

// The bounds are averages over 10000 links. A walk through more than 200 parts for each would go
// far beyond them, so they hold only if the place of an entry is found without such a walk.
TEST(Links, OfAHugeRecordCostAFewReadsEach) {
  const test_database test({.page_size = 400, .planned_records = 20000});
  constexpr int count = 10000;  // in more than 200 parts
  const star big = make_star(test, count);
  const auto reads_per_link = [](auto work) {
    cs_iocntreset();
    work();
    return cs_io.pages_read / count;
  };
  const auto for_all = [&](auto operation) {
    // The loop stands in a lambda that returns nothing, because ASSERT_TRUE leaves its function
    // with a bare return and would not compile in one with a result.
    return reads_per_link([&] {
      for (const dbkey key : big.partners) ASSERT_TRUE(operation(test.db, test.uses, big.hub, key));
    });
  };
  // Without the writer lock another program may have freed an entry in any part since the last
  // link, so each relate walks the parts.
  ASSERT_TRUE(cs_lockwriter(test.db));
  // The order of the measurements matters: the removals empty the hub, and the relates after them
  // fill it again for the next round.
  EXPECT_LE(for_all(cs_unrel), 5);
  EXPECT_LE(for_all(cs_relate), 5);
  // The first relate names a key far beyond the records made here and must fail. The bound of 6
  // shows that such a refusal costs little and does not send the next link on a walk.
  const auto relate_after_a_refusal = [&](cs_handle* db, auto relation, dbkey hub, dbkey key) {
    return !cs_relate(db, relation, hub, hub + 1'000'000) && cs_relate(db, relation, hub, key);
  };
  EXPECT_LE(for_all(relate_after_a_refusal), 6);
  // Each its own transaction: the hints outlast the commits while the writer lock is held.
  test.db->direct = false;
  EXPECT_LE(for_all(cs_unrel), 5);
  EXPECT_LE(for_all(cs_relate), 5);
  test.db->direct = true;
  // By now each partner is linked twice, as the relates after the refusals came on top of the
  // existing links. The delete thus removes 20000 links, while the reads are still divided by
  // 10000.
  EXPECT_LE(reads_per_link([&] { EXPECT_TRUE(cs_deletepos(test.db, big.hub)); }), 2);
  EXPECT_TRUE(is_sound_database("db"));
}

// One bucket: a hub whose links fill a run of pages, after neighbours whose link slots are full.
struct neighbourhood {
  dbkey hub = 0;
  std::vector<dbkey> neighbours;
};

// Two links of a neighbour to itself are enough to fill its slots, so its next link needs an
// overflow part. The hub is stored after the neighbours and is linked to itself as well, which
// keeps its many links from touching their records.
neighbourhood make_neighbourhood(const open_database& test, int neighbours, int hub_links) {
  neighbourhood made;
  for (int i = 0; i < neighbours; ++i) {
    made.neighbours.push_back(test.store(test.item, "n" + std::to_string(i)));
    for (int twice = 0; twice < 2; ++twice) {
      cs_relate(test.db, test.uses, made.neighbours.back(), made.neighbours.back());
    }
  }
  made.hub = test.store(test.item, "hub");
  for (int i = 0; i < hub_links; ++i) cs_relate(test.db, test.uses, made.hub, made.hub);
  return made;
}

// Overflow parts must go to the same pages whether or not the handle remembers where its last
// walks ended. The mix of work moves the free room around, so that a remembered place can become
// wrong in several ways.
TEST(Links, OverflowPartsLandInTheSamePagesWithAndWithoutMemory) {
  enum class mode { direct, unlocked, transactions };
  const auto run = [](mode how, bool with_memory) {
    const test_database test({.page_size = 400, .slots = 10});
    auto [hub, neighbours] = make_neighbourhood(test, 40, 200);
    // Their parts need more room than some pages that a split can take.
    const entity_type_handle wide = cs_define(test.db, "Wide", 25, name_index::none);
    for (int i = 0; i < 20; ++i) neighbours.push_back(test.store(wide, "w" + std::to_string(i)));
    if (how != mode::unlocked) {
      EXPECT_TRUE(cs_lockwriter(test.db));
    }
    if (how == mode::transactions) test.db->direct = false;
    std::mt19937 random(5);
    // The counters start here, so that only the mixed work is compared and not the building of the
    // records.
    cs_iocntreset();
    for (int step = 0; step < 3000; ++step) {
      if (!with_memory) test.db->chain_landings.clear();
      if (how == mode::transactions && step % 10 == 0) cs_begin(test.db);
      // This is a reference, so that a record stored in place of a deleted one also replaces its
      // key in the list. With a copy, later steps would go on using the dead key.
      dbkey& one = neighbours[random() % neighbours.size()];
      const dbkey other = random() % 3 == 0 ? hub : neighbours[random() % neighbours.size()];
      switch (random() % 20) {
        case 0:  // a page gains room, and the slot may be taken again
          cs_deletepos(test.db, one);
          one = test.store(random() % 2 == 0 ? test.item : wide, "n" + std::to_string(step));
          break;
        case 1:  // one that fits no page is split, and its rest goes into pages put in between
          test.store(test.plain, "big" + std::to_string(step), varied_text(400 + random() % 800));
          // With 400 to 1199 bytes of data the record is too large for a page of 400, whatever is
          // drawn.
          break;
        case 2:
        case 3:
          if (const dbkey_list linked = cs_findall(test.db, one); !linked.empty()) {
            cs_unrel(test.db, test.uses, one, linked[0]);
          }
          break;
        default:
          cs_relate(test.db, test.uses, one, other);
      }
      if (how == mode::transactions && step % 10 == 9) {
        EXPECT_TRUE(step / 10 % 4 == 0 ? cs_rollback(test.db) : cs_commit(test.db));
      }
    }
    EXPECT_TRUE(is_sound_database("db"));
    // Both the file and the number of chain steps are handed back, and the comparison of the pairs
    // demands that both agree.
    return std::pair(read_file("db.mdb"), cs_io.chain_steps);
  };
  for (const mode how : {mode::direct, mode::unlocked, mode::transactions}) {
    EXPECT_TRUE(run(how, true) == run(how, false)) << static_cast<int>(how);
  }
}

// One handle adds links from the front of the list while the other deletes from its end, 20
// records each of the 40, so the halves never meet. Each delete may free room that the first
// handle's remembered walk knows nothing of.
TEST(Links, AWalkIsNotRememberedPastTheWorkOfAnotherHandle) {
  // Without the writer lock another handle of this program may write between two updates. (Under
  // the lock it cannot: the journal's lock keeps every other handle's unit out.)
  const auto run = [](bool with_memory) {
    const test_database test({.page_size = 400, .slots = 10});
    const auto [hub, neighbours] = make_neighbourhood(test, 40, 200);
    const open_database other = second_handle();
    for (std::size_t i = 0; i < neighbours.size() / 2; ++i) {
      if (!with_memory) test.db->chain_landings.clear();
      EXPECT_TRUE(cs_relate(test.db, test.uses, neighbours[i], neighbours[i]));
      EXPECT_TRUE(cs_deletepos(other.db, neighbours[neighbours.size() - 1 - i]));
    }
    EXPECT_TRUE(is_sound_database("db"));
    return read_file("db.mdb");
  };
  EXPECT_TRUE(run(true) == run(false));
}

// Each neighbour is full, so each link needs a new part, and the pages filled by the hub's 2000
// links lie in the way. An average of at most ten reads is possible only if that run is not walked
// for each neighbour.
TEST(Links, BesideAHubCostAFewReadsEach) {
  const test_database test({.page_size = 400, .slots = 10});
  const neighbourhood around = make_neighbourhood(test, 200, 2000);
  ASSERT_TRUE(cs_lockwriter(test.db));
  cs_iocntreset();
  for (const dbkey neighbour : around.neighbours) {
    ASSERT_TRUE(cs_relate(test.db, test.uses, neighbour, neighbour));
  }
  EXPECT_LE(cs_io.pages_read / std::ssize(around.neighbours), 10);
  EXPECT_TRUE(is_sound_database("db"));
}

// Two databases get the same mixed work; one of them forgets, before each operation, where its
// walks along the chains ended and where its records' free link entries begin. Their files must
// stay equal after every step, also while a second handle of each works beside it.
struct twin_run {
  int page_size;
  bool transactions;
  int planned_records;
};

struct twin {
  open_database main;
  open_database other;  // a second handle, which works only between transactions and locks
  // This handle comes from `main` and is used with that one only; the second handle uses its own
  // types.
  entity_type_handle wide = nullptr;
};

// The type is defined before the second handle opens the file, and the writer lock is taken last,
// when neither step can be hindered by it.
void open_twin(twin& made, const char* name, const twin_run& how) {
  made.main.take(cs_create(name, how.planned_records));
  made.wide = cs_define(made.main.db, "Wide", 25, name_index::none);
  made.other.take(cs_open(name));
  EXPECT_TRUE(cs_lockwriter(made.main.db));
  made.main.db->direct = !how.transactions;
}

TEST(Links, LandWhereTheWalkWouldPutThemWhateverChangesTheChains) {
  for (const twin_run how : {twin_run{400, false, 1}, twin_run{400, true, 1},
                             twin_run{4096, false, 1}, twin_run{4096, true, 60}}) {
    SCOPED_TRACE(std::to_string(how.page_size) + (how.transactions ? " transactions" : " direct"));
    const engine_scratch scratch;
    cs_setparam(CS_PAGESIZE, how.page_size);
    cs_setparam(CS_SLOTSPERPAGE, how.page_size == 400 ? 10 : 100);
    twin remembering;
    twin forgetting;
    open_twin(remembering, "a", how);
    open_twin(forgetting, "b", how);
    const int hub_links = how.page_size == 400 ? 150 : 1500;
    std::mt19937 random(11);
    std::vector<dbkey> records;
    std::vector<dbkey> hubs;
    // The lists of keys as they were when the transaction began. A rollback undoes the stores and
    // deletes in the file, and these copies do the same for the test's own lists.
    std::pair<std::vector<dbkey>, std::vector<dbkey>> before_transaction;
    // Runs an operation on both and checks that it gives both the same result. A failing write,
    // if one is asked for, is the same one in both.
    int failing_write = 0;
    // Each call installs a fresh counter, so the count starts again for each twin and the write
    // with the same number fails in both. Reads are not counted.
    const auto fault_at_write = [&] {
      if (failing_write == 0) return;
      dos::set_transfer_fault([writes = 0, failing = failing_write](dos::transfer way) mutable {
        return way == dos::transfer::write && ++writes == failing;
      });
    };
    // The twins must hand out equal keys, as one list of keys serves both. An operation runs
    // twice, so it must not draw random numbers itself: a draw inside it would give the twins
    // different work. Callers draw first and capture the values.
    const auto on_both = [&](auto operation) {
      fault_at_write();
      const auto result = operation(remembering);
      forgetting.main.db->chain_landings.clear();
      forgetting.main.db->link_hints.clear();
      fault_at_write();
      EXPECT_EQ(operation(forgetting), result);
      dos::set_transfer_fault(nullptr);
      return result;
    };
    // The list must not be empty, or the remainder would be taken by zero. The hubs are always
    // three, and records are only stored while there are fewer than 20.
    const auto any = [&](const std::vector<dbkey>& from) { return from[random() % from.size()]; };
    const auto new_hub = [&](int number) {
      const dbkey hub = on_both(
          [&](twin& t) { return t.main.store(t.main.item, "hub" + std::to_string(number)); });
      for (int i = 0; i < hub_links; ++i) {
        on_both([&](twin& t) { return cs_relate(t.main.db, t.main.uses, hub, hub); });
      }
      return hub;
    };
    for (int i = 0; i < 3; ++i) hubs.push_back(new_hub(i));
    // The loop ends at the first failure, since twins that have once parted would only go on
    // differing.
    for (int step = 0; step < 1500 && !::testing::Test::HasFailure(); ++step) {
      // Steps 1 to 9 of each ten form a transaction, begun before the work of step 1 and ended
      // after that of step 9. Step 0 stays outside, which leaves room for what needs the lock
      // released.
      const bool in_transaction = how.transactions && step % 10 != 0;
      if (how.transactions && step % 10 == 1) {
        on_both([](twin& t) { return cs_begin(t.main.db); });
        before_transaction = {records, hubs};
      }
      const std::string name = "r" + std::to_string(step);
      const auto choice = random() % 40;
      std::string what;
      // This happens in steps 150, 450 and so on. All are multiples of ten, so replacing a hub
      // never falls inside a transaction.
      if (step % 300 == 150) {
        what = "a hub deleted, with all the pages that it filled";
        const std::size_t at = random() % hubs.size();
        on_both([&](twin& t) { return cs_deletepos(t.main.db, hubs[at]); });
        hubs[at] = new_hub(step);
      } else if (choice < 4 || records.size() < 20) {
        what = "a store, often of a type with room for many links";
        const auto type = random() % 3;
        records.push_back(on_both([&](twin& t) {
          return t.main.store(type == 0 ? t.main.item : type == 1 ? t.main.plain : t.wide, name);
        }));
      } else if (choice < 6) {
        what = "a delete: a page gains room, and its slot may be taken again";
        const std::size_t at = random() % records.size();
        on_both([&](twin& t) { return cs_deletepos(t.main.db, records[at]); });
        records.erase(records.begin() + static_cast<std::ptrdiff_t>(at));
      } else if (choice == 6) {
        what = "a store of a record that fits no page: pages are put in between";
        const std::string data =
            varied_text(static_cast<std::size_t>(how.page_size) * (1 + random() % 2));
        records.push_back(on_both([&](twin& t) { return t.main.store(t.main.plain, name, data); }));
      } else if (choice < 10) {
        what = "an unrelate: a gap among a hub's links, or a record's";
        const dbkey from = random() % 2 == 0 ? any(hubs) : any(records);
        // One twin is enough to read from, as the files were found equal after the step before.
        const dbkey_list linked = cs_findall(remembering.main.db, from);
        // Without any link the record itself is named, and the call then removes nothing.
        const dbkey to = linked.empty() ? from : linked[random() % linked.size()];
        on_both([&](twin& t) { return cs_unrel(t.main.db, t.main.uses, from, to); });
      } else if (choice == 11 && !in_transaction) {
        what = "an unrelate and a delete by the other handle";
        const std::size_t at = random() % records.size();
        const dbkey hub = any(hubs);
        const dbkey_list linked = cs_findall(remembering.main.db, hub);
        const dbkey partner = linked.empty() ? hub : linked[random() % linked.size()];
        // Under the writer lock no other handle can write: the journal's lock keeps it out.
        on_both([&](twin& t) {
          // The order is essential: the main handle lets the lock go, the other one does its two
          // updates, and only then is the lock taken back for the following steps.
          return cs_unlockwriter(t.main.db) && cs_unrel(t.other.db, t.other.uses, hub, partner) &&
                 cs_deletepos(t.other.db, records[at]) && cs_lockwriter(t.main.db);
        });
        records.erase(records.begin() + static_cast<std::ptrdiff_t>(at));
      } else if (choice == 12 && !in_transaction) {
        what = "the writer lock let go and taken again";
        on_both([](twin& t) { return cs_unlockwriter(t.main.db) && cs_lockwriter(t.main.db); });
      } else {
        what = "a relate, a third of them to a hub";
        const dbkey from = any(records);
        const dbkey to = random() % 3 == 0 ? any(hubs) : any(records);
        // Now and then one fails at a write of its own, and what it changed is taken back.
        if (choice == 13 && !in_transaction) {
          what = "a relate that fails at a write";
          // The failing write is one of the first four. If the relate needs fewer, it succeeds, in
          // both twins alike.
          failing_write = 1 + static_cast<int>(random() % 4);
        }
        on_both([&](twin& t) { return cs_relate(t.main.db, t.main.uses, from, to); });
        // The number is reset at once; otherwise the operations of later steps would fail at a
        // write too.
        failing_write = 0;
      }
      if (how.transactions && step % 10 == 9) {
        const bool rollback = random() % 4 == 0;
        on_both([&](twin& t) { return rollback ? cs_rollback(t.main.db) : cs_commit(t.main.db); });
        // Records stored in the transaction are gone and deleted ones are back, so the lists must
        // follow, or later steps would use keys that no longer lead anywhere.
        if (rollback) std::tie(records, hubs) = before_transaction;
      }
      EXPECT_TRUE(read_file("a.mdb") == read_file("b.mdb"))
          << "after " << what << " in step " << step;
    }
    // Both twins are closed before the file is examined. One file stands for both, as they were
    // compared after each step.
    remembering = {};
    forgetting = {};
    EXPECT_TRUE(is_sound_database("a"));
  }
}

// The calls are accepted and keep track of a transaction, but updates reach the file at once: the
// record is still listed after the rollback, and a find for update holds nothing.
TEST(Transactions, DoNothingInDirectMode) {
  const test_database test;
  EXPECT_REFUSED(cs_commit(test.db), no_transaction);
  // A second begin succeeds too, and only the status tells that a transaction was already open.
  // After the rollback below, a new begin leaves the status at ok.
  EXPECT_TRUE(cs_begin(test.db) && cs_begin(test.db));
  EXPECT_EQ(cs_status, cs_code::transaction_active);
  const dbkey record = test.store(test.item, "a");
  EXPECT_EQ(cs_findupd(test.db, test.item, "a"), record);
  EXPECT_EQ(cs_isheld(test.db, record), hold_test::not_held);
  EXPECT_TRUE(cs_rollback(test.db) && cs_begin(test.db));
  EXPECT_EQ(cs_status, cs_code::ok);
  EXPECT_THAT(list_database("db"), ElementsAre("Item a"));
}

TEST(Transactions, HoldTheirPagesAgainstOtherHandles) {
  const test_database test;
  const dbkey record = test.store(test.plain, "a", "old");
  const open_database other = second_handle();
  test.db->direct = other.db->direct = false;
  // A transaction that has touched nothing has nothing to commit, and the commit says so by
  // failing.
  EXPECT_REFUSED(cs_begin(test.db) && cs_commit(test.db), no_held_pages);
  // Outside direct mode a record must first be found for update, which holds its page; a modify
  // without that is refused.
  EXPECT_REFUSED(cs_modify(test.db, record, bytes_of("new")), page_not_held);
  ASSERT_TRUE(cs_begin(test.db) && cs_findposupd(test.db, record));
  ASSERT_TRUE(cs_modify(test.db, record, bytes_of("new")));
  EXPECT_EQ(test.data_of(record), "new");
  // The change is visible to the handle that made it, while others read the old data until the
  // commit.
  EXPECT_EQ(other.data_of(record), "old");

  EXPECT_REFUSED(cs_findupd(other.db, other.plain, "a"), locked);
  ASSERT_TRUE(cs_commit(test.db));
  EXPECT_EQ(other.data_of(record), "new");
  // A conflict sticks to the handle that met it. The page is free again after the commit, yet each
  // update is refused until the conflict is cleared.
  EXPECT_REFUSED(other.store(other.plain, "b"), locked);
  ASSERT_TRUE(cs_clearconflict(other.db));
  EXPECT_NE(other.store(other.plain, "b"), 0U);
  EXPECT_EQ(cs_status, cs_code::ok);
  EXPECT_EQ(cs_isheld(other.db, record), hold_test::not_held);
}

TEST(Transactions, ACommitAfterAConflictRollsBack) {
  const test_database test;
  // The records are this long to keep them in different pages, so that one can be held without the
  // other.
  const dbkey mine = test.store(test.plain, "mine", varied_text(4000));
  const dbkey theirs = test.store(test.plain, "theirs", varied_text(4000));
  const open_database other = second_handle();
  test.db->direct = other.db->direct = false;
  ASSERT_TRUE(cs_findposupd(other.db, theirs));
  ASSERT_TRUE(cs_begin(test.db) && cs_relate(test.db, test.uses, mine, mine));
  EXPECT_REFUSED(cs_relate(test.db, test.uses, mine, theirs), locked);
  // The commit fails with the code of the earlier conflict and takes back the whole transaction:
  // the link made before the conflict is gone, and the page of `mine` can be held by the other
  // handle.
  EXPECT_REFUSED(cs_commit(test.db), locked);
  EXPECT_THAT(cs_findall(test.db, mine), IsEmpty());
  EXPECT_TRUE(cs_findposupd(other.db, mine));
}

TEST(Transactions, ARollbackRestoresTheRingTheRootAndTheDictionary) {
  test_database test;
  for (const char* name : {"a", "b"}) test.store(test.plain, name, varied_text(4000));
  // Two free pages are left for the transaction to draw on, and no record of the indexed type
  // exists yet, so the store below also has to create the index.
  ASSERT_TRUE(cs_deletepos(test.db, 100) && cs_deletepos(test.db, 200));
  const std::string before = read_file("db.mdb");
  const scoped_variable buffers("BUFFERCOUNT", "1");
  test.reopen();
  test.db->direct = false;

  ASSERT_TRUE(cs_begin(test.db));
  const cs_typedesc* needs = cs_definerel(test.db, "needs", "isNeededBy");
  const dbkey record = test.store(test.item, "c", varied_text(4000));
  EXPECT_NE(test.item->index_root, 0U);
  EXPECT_REFUSED(test.store(test.item, "c", varied_text(4000)), duplicate);
  EXPECT_TRUE(cs_rollback(test.db));
  // The rollback succeeds without wiping out the code of the error before it, so a caller can
  // still ask what went wrong.
  EXPECT_EQ(cs_status, cs_code::duplicate);

  EXPECT_EQ(test.item->index_root, 0U);
  EXPECT_REFUSED(cs_findpos(test.db, record), not_found);
  EXPECT_REFUSED(cs_gettype(test.db, "isNeededBy"), not_found);
  // The pointer from before the rollback can still be handed in, but its definition is gone, and
  // the relate is refused.
  EXPECT_REFUSED(cs_relate(test.db, needs, record, record), invalid);
  test.handle.reset();
  EXPECT_TRUE(read_file("db.mdb") == before);
}

// Unlike a conflict, a refused update undoes its own work only. What came before it stays in the
// transaction, more can follow, and the commit succeeds.
TEST(Transactions, AFailedUpdateLeavesTheRestToBeCommitted) {
  const test_database test({.page_size = 400});
  test.db->direct = false;
  ASSERT_TRUE(cs_begin(test.db));
  test.store(test.plain, "before");
  EXPECT_REFUSED(test.store(test.item, varied_text(500), "data"), index_error);
  test.store(test.item, "after");
  ASSERT_TRUE(cs_commit(test.db));
  EXPECT_THAT(list_database("db"), ElementsAre("Item after", "Plain before"));
  EXPECT_TRUE(is_sound_database("db"));
}

TEST(Transactions, KeptPagesOutlastCommitAndRollback) {
  const test_database test;
  test.db->direct = false;
  // The store keeps its pages held: those of both parts and that of the index root.
  const dbkey record = cs_storekeep(test.db, test.item, "a", bytes_of(varied_text(5000)));
  const dbkey continuation = parts_of(record)[1];
  ASSERT_TRUE(cs_begin(test.db) && cs_modify(test.db, record, bytes_of("x")) &&
              cs_rollback(test.db));
  EXPECT_EQ(test.data_of(record), varied_text(5000));
  EXPECT_EQ(cs_isheld(test.db, continuation), hold_test::held);

  // Releasing a record lets go of all its parts but not of the index page, which the store had
  // held along with them; only the release of everything frees that one.
  EXPECT_TRUE(cs_releaserec(test.db, record));
  EXPECT_EQ(cs_isheld(test.db, record), hold_test::not_held);
  EXPECT_EQ(cs_isheld(test.db, continuation), hold_test::not_held);
  EXPECT_EQ(cs_isheld(test.db, test.item->index_root), hold_test::held);
  EXPECT_TRUE(cs_releaseall(test.db));
  EXPECT_EQ(cs_isheld(test.db, test.item->index_root), hold_test::not_held);
}

}  // namespace
}  // namespace qrx::testing
