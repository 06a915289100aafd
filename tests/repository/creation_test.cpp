/*
 * Creates repositories in a scratch directory, opens them again and compares the records they
 * hold. Most tests get a session from `create`, read its open databases through `keys_of` and
 * `data_of`, and let the session end before they list a database by its file name. The type models
 * `admin_schema` and `component_schema` are global and are filled when a repository is created or
 * opened, so their pointers mean something only after that has succeeded. The last tests, on
 * construct keys, need no database.
 */
#include "repository/creation.h"

#include <map>

#include "engine/cs_dictionary.h"
#include "platform/dos/drives.h"
#include "repository/component_keys.h"
#include "repository/component_model.h"
#include "repository/navigation.h"
#include "repository/record_access.h"
#include "repository/repository_fixture.h"

namespace qrx::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::IsSupersetOf;
using ::testing::SizeIs;

const administrator_account boss{.name = "boss", .password = "open"};

// The returned object owns the session, so `ASSERT_TRUE(create())` ends it within the same
// statement and leaves just the files behind.
owned_session create(std::string_view component_name = "REPOS") {
  return create_repository("TDX", component_name, 100, boss);
}

// A key that cannot be read becomes "?" instead of being skipped, so the result has one entry for
// each record and a failed read shows up in the comparison.
std::vector<std::string> keys_of(cs_handle* db, const dbkey_list& records) {
  std::vector<std::string> keys;
  for (const dbkey record : records) keys.push_back(read_record_key(db, record).value_or("?"));
  return keys;
}

std::vector<std::string> keys_of_type(cs_handle* db, std::string_view type) {
  return keys_of(db, list_records_of_type(db, type));
}

// Cuts the buffer to the size that the engine reports, so the zero bytes that pad a field stay in
// the text and belong in the expected value too. A record that is not found gives an empty text,
// just like a record without data.
std::string data_of(cs_handle* db, std::string_view type, std::string_view key) {
  std::vector<std::uint8_t> data(200);
  const auto record = cs_findpos(db, find_record_by_type_name(db, type, key), data);
  return std::string(chars_of(data).substr(0, record ? record->data_size : 0));
}

// Pads with zero bytes up to the stored width: `field("S", 3)` is S and two zero bytes. A text
// longer than `size` is cut.
std::string field(std::string text, std::size_t size) {
  text.resize(size);
  return text;
}

TEST(Creation, NumbersTheTypesInTheOrderOfTheModels) {
  const scratch_directory directory;
  const owned_session session = create();
  ASSERT_TRUE(session);

  // Ids count from 4, over entity types and relations together.
  EXPECT_EQ(admin_schema.TRAMONTEX->id, 4);
  EXPECT_EQ(admin_schema.reservedBy->id, 5);
  EXPECT_EQ(admin_schema.ORVALoader->id, 16);
  // An inverse has the negated id of its relation. The 12 entity types and 10 relations take the
  // ids 4 to 25, so this is the inverse of the last one.
  EXPECT_EQ(admin_schema.isRunBy->id, -25);
  EXPECT_EQ(component_schema.Construct->id, 4);
  EXPECT_EQ(component_schema.appearsAs->id, 12);
  EXPECT_EQ(component_schema.Program->id, 4 + 17 + 11);
  // 83 entity types and 85 relations take the ids 4 to 171. With 83 + 84 definitions before it,
  // `are` has the last id.
  EXPECT_EQ(component_schema.are->id, 4 + 83 + 84);
  EXPECT_EQ(component_schema.calls, component_schema.isCalledBy->inverse);
  EXPECT_EQ(component_schema.isOpenedIOBy->name, "isOpenedI/OBy");

  EXPECT_THAT(list_entity_type_names(session->admin.get()), SizeIs(12));
  // A relation is listed under two names, one for each direction.
  EXPECT_THAT(list_relation_type_names(session->admin.get()), SizeIs(2 * 10));
  // The additional type must not appear in the listing: the count below stays at 83.
  cs_define(session->components.get(), "SYSHIDDEN", 1, name_index::none);
  EXPECT_THAT(list_entity_type_names(session->components.get()), SizeIs(83));
  EXPECT_THAT(list_relation_type_names(session->components.get()), SizeIs(2 * 85));
}

TEST(Creation, StoresExactlyTheInitialContent) {
  const scratch_directory directory;
  // Creation also preloads records from a file beside its program, which it looks for on PATH. The
  // test replaces the PATH of the machine, or such records could spoil the exact listing of REPOS
  // below.
  const scoped_variable path("PATH", "");
  // Of these lines just two panels may remain: white space at the end is cut, blank lines are
  // skipped and the second "Main Menu" adds nothing.
  write_file("PANELS.DAT", "Main Menu \t\r\n\n   \nReports\nMain Menu\n");
  owned_session session = create();
  ASSERT_TRUE(session);
  cs_handle* db = session->admin.get();

  // Types without records stay out of the map, so comparing the whole map also proves that no
  // other type has received a record.
  std::map<std::string_view, std::size_t> counts;
  for (const std::string_view type : list_entity_type_names(db)) {
    if (const auto count = list_records_of_type(db, type).size()) counts[type] = count;
  }
  EXPECT_EQ(counts, (decltype(counts){{"User", 1},
                                      {"SecurityLevel", 1},
                                      {"TRAMONTEX", 3},
                                      {"State", 1},
                                      {"Script", 9},
                                      {"ORVALoader", 10},
                                      {"Panel", 2},
                                      {"GlobalParameter", 3}}));

  // The account was given in lower case and is stored in upper case. The three fields take 51 + 11
  // + 51 = 113 bytes, which fits the buffer of `data_of`.
  EXPECT_EQ(data_of(db, "User", "BOSS"),
            field("ADMINISTRATOR", 51) + field("OPEN", 11) + field("D:\\", 51));
  EXPECT_EQ(data_of(db, "TRAMONTEX", "TDX"), field("S", 52));
  EXPECT_EQ(data_of(db, "Script", "CheckOut"), field("checkOut.svc", 13) + field("S", 3));
  EXPECT_EQ(data_of(db, "ORVALoader", "QRXTXT"), field("", 13) + field("TEXT (QRXTXT)", 51));
  EXPECT_EQ(data_of(db, "GlobalParameter", "DBPATH"), field("D:\\REPOS", 51));
  EXPECT_EQ(data_of(db, "GlobalParameter", "SERVICEPATH"), field("D:\\", 51));
  EXPECT_THAT(keys_of(db, list_related_records(db, "SecurityLevel", "SUPERUSER", "enables")),
              ElementsAre("DEVELOPMENT", "Main Menu", "Reports"));
  EXPECT_THAT(list_related_records(db, "State", "DEVELOPMENT", "canExecute"), SizeIs(9));

  // The checks below go to the databases by file name, so the session that holds them open ends
  // first.
  session.reset();
  EXPECT_THAT(list_database("TDX"),
              IsSupersetOf({"SecurityLevel SUPERUSER -isAuthorizedTo-> User BOSS",
                            "State DEVELOPMENT -reservedBy-> TRAMONTEX FirstState",
                            "Script InitialLoad -reservedBy-> TRAMONTEX FixedService"}));
  // These five records are all that a creation without a preload leaves here; the preload test
  // counts them as the first 5 of its 5 + 5.
  EXPECT_THAT(
      list_database("REPOS"),
      ElementsAre("LastCode Program = \\x00\\x00", "LastCode SourceFile = \\x00\\x00",
                  "SystemInfo MISSINGCOMPONENT", "SystemInfo UNKNOWN", "SystemInfo UNREFERENCED"));
  EXPECT_TRUE(is_sound_database("TDX"));
  EXPECT_TRUE(is_sound_database("REPOS"));
  using std::filesystem::perms;
  EXPECT_EQ(std::filesystem::status("TDX.mdb").permissions() & perms::others_all, perms::none);
}

TEST(Creation, PreloadsTheRecordsListedBesideTheCreationProgram) {
  const scratch_directory directory;
  const scoped_variable path("PATH", (directory.path() / "bin").string());
  // Names before the first ENTITY line and lines that begin with "!" are ignored, and of a name
  // line just the first word counts. "ENTITY:Literal", without a blank, and "ENTITY: ", without a
  // type, leave the current type as it is, so UTIL4 still becomes an OSUtility. A relation or an
  // unknown type makes the names after it disappear. FIRST and 75 blanks fill 80 characters, the
  // longest piece that is read as one line, so SECOND counts as a line of its own.
  write_file("bin/VELDA.DAT",
             "EARLY\n! ENTITY: Literal\nENTITY: OSUtility\nUTIL1\nUTIL1\n\n UTIL2  more words\n"
             "!UTIL3\nENTITY:Literal\nENTITY: \nUTIL4\r\n"
             "ENTITY: calls\nLOST1\nENTITY: Nothing\nLOST2\n"
             "the next ENTITY:x\tx Literal\nFIRST" +
                 std::string(75, ' ') + "SECOND");
  // The directory is on PATH, but VELDA.DAT is not used until the creation program lies beside it.
  EXPECT_THAT(keys_of_type(create()->components.get(), "OSUtility"), IsEmpty());

  write_file("bin/QRXCRTDB.EXE", "");
  ASSERT_TRUE(create());
  const std::vector<std::string> contents = list_database("REPOS");
  EXPECT_THAT(contents, IsSupersetOf({"Literal FIRST", "Literal SECOND", "OSUtility UTIL1",
                                      "OSUtility UTIL2", "OSUtility UTIL4"}));
  // Five system records and five preloaded ones. The exact count shows that UTIL1 was stored once
  // and that none of the ignored names got in.
  EXPECT_THAT(contents, SizeIs(5 + 5));
}

TEST(Creation, FailsWithoutTheSystemRecordsThoughThePreloadRan) {
  const scratch_directory directory;
  const scoped_variable path("PATH", (directory.path() / "bin").string());
  write_file("bin/QRXCRTDB.EXE", "");
  owned_session session = create();
  ASSERT_TRUE(session);
  EXPECT_FALSE(store_system_info(nullptr));

  // As in a database that lacks the type: no `SystemInfo` record can be stored.
  write_file("bin/VELDA.DAT", "ENTITY: OSUtility\nUTIL1\n");
  component_schema.SystemInfo = nullptr;
  EXPECT_FALSE(store_system_info(session->components.get()));
  // VELDA.DAT was written after the creation, so UTIL1 can only come from the failed call above:
  // the preload runs even when the system records cannot be stored.
  EXPECT_NE(find_record_by_type_name(session->components.get(), "OSUtility", "UTIL1"), 0U);
}

TEST(Creation, WritesNothingWhenThereIsAnObstacle) {
  const scratch_directory directory;
  struct attempt {
    std::string admin_name, component_name;
    administrator_account administrator;
    creation_obstacle obstacle;
  };
  using enum creation_obstacle;
  // Names are compared without regard to case and as full paths, so "tdx" and the host path of TDX
  // are both the same file as "TDX". A path may have 50 characters, which leaves one zero byte in
  // its field of 51: "D:\" and 48 letters make 51, one too many. A password of 11 characters
  // misses its field of 11 bytes in the same way.
  const attempt attempts[] = {
      {"", "REPOS", boss, missing_name},
      {"TDX", "REPOS", {.name = "", .password = "X"}, missing_name},
      {"TDX", "REPOS.MDB", boss, dot_in_name},
      {"TDX", "tdx", boss, same_file},
      {"TDX", directory.path() / "TDX", boss, same_file},
      {"TDX", std::string(48, 'R'), boss, path_too_long},
      {"TDX", "REPOS", {.password = ""}, bad_password},
      {"TDX", "REPOS", {.password = "ELEVENCHARS"}, bad_password},
  };
  for (const auto& [admin_name, component_name, administrator, obstacle] : attempts) {
    SCOPED_TRACE(component_name);
    EXPECT_EQ(check_creation(admin_name, component_name, administrator), obstacle);
    EXPECT_FALSE(create_repository(admin_name, component_name, 100, administrator));
    EXPECT_TRUE(std::filesystem::is_empty(directory.path()));
  }
  // The longest name that still fits: 3 + 47 = 50 characters.
  EXPECT_TRUE(create(std::string(47, 'R')));

  // The component path is short here, but the current directory itself has 3 + 48 = 51 characters.
  std::filesystem::create_directory(std::string(48, 'D'));
  ASSERT_TRUE(dos::change_directory(std::string(48, 'D')));
  EXPECT_EQ(check_creation("TDX", "D:\\REPOS", boss), directory_too_long);
}

TEST(Creation, RecordsAComponentPathThatHoldsInEveryDirectory) {
  const scratch_directory directory;
  std::filesystem::create_directories("WORK/DB");
  for (const auto& [name, stored] : {std::pair{"DB\\REPOS", "D:\\WORK\\DB\\REPOS"},
                                     {"d:\\work\\REPOS", "d:\\work\\REPOS"},
                                     {"D:REPOS", "D:\\WORK\\REPOS"},
                                     {"\\REPOS", "D:\\REPOS"}}) {
    // Names are given relative to WORK. The stored path gets the drive and directory that the name
    // lacks, while a full path is kept as typed, lower case included.
    ASSERT_TRUE(dos::change_directory("\\WORK"));
    ASSERT_TRUE(create(name)) << name;
    // From another directory a stored relative path would lead astray, so opening succeeds only
    // with a full one.
    ASSERT_TRUE(dos::change_directory("DB"));
    const owned_session session = open_repository("..\\TDX");
    ASSERT_TRUE(session) << name;
    EXPECT_EQ(data_of(session->admin.get(), "GlobalParameter", "DBPATH"), field(stored, 51));
  }
}

TEST(Creation, NeverSucceedsAfterAWriteThatFailed) {
  const scratch_directory directory;
  ASSERT_TRUE(create());
  const auto expected = std::pair(list_database("TDX"), list_database("REPOS"));

  // Every write among the first and the last, where the records are stored, and a sample between.
  int writes = 0;
  // Lets the write with the given number fail and the others pass. The count starts at 1, so 0
  // fails none and just counts the writes. The session ends before the fault is removed, which
  // makes the writes of closing count as well.
  const auto create_failing_at = [&](int failing) {
    writes = 0;
    dos::set_transfer_fault(
        [&](dos::transfer kind) { return kind == dos::transfer::write && ++writes == failing; });
    const bool created = create() != nullptr;
    dos::set_transfer_fault(nullptr);
    return created;
  };
  ASSERT_TRUE(create_failing_at(0));
  const int total = writes;
  // Steps by 7 while at least 20 writes remain, then by 1. With 100 writes it tries 1, 8, 15 and
  // so on up to 85, and then each one up to 100.
  for (int failing = 1; failing <= total; failing += total - failing < 20 ? 1 : 7) {
    if (create_failing_at(failing)) {
      // A creation may survive a failed write, but it may report success only if both databases
      // are complete.
      EXPECT_EQ(std::pair(list_database("TDX"), list_database("REPOS")), expected) << failing;
    }
  }
}

// A component database with all the types but one, and the DBPATH that leads to it.
void make_components_without(std::string_view lacking) {
  const owned_session session = create();
  const cs_database db = cs_create("OLD", 100);
  for (const cs_typedesc* type : cs_loadedtypes(session->components.get())) {
    // The loaded types hold a relation once for each direction. The one with the negative id is
    // skipped, because `cs_definerel` gets both names at once.
    if (type->name == lacking || type->id < 0) continue;
    if (type->kind == type_kind::entity) {
      cs_define(db.get(), type->name, type->link_slots, name_index::none);
    } else {
      cs_definerel(db.get(), type->name, type->inverse->name);
    }
  }
  std::string path = "D:\\OLD";
  ASSERT_TRUE(global_parameter_op(session.get(), admin_action::change, "DBPATH", path));
}

TEST(Opening, NeedsEveryTypeButTheOptionalOnes) {
  const scratch_directory directory;
  make_components_without("CICSTable");
  EXPECT_FALSE(open_repository("TDX"));

  make_components_without("Text");
  owned_session session = open_repository("TDX");
  ASSERT_TRUE(session);
  // An optional type that the database lacks leaves a null pointer in the model, which code that
  // uses it has to expect.
  EXPECT_EQ(component_schema.Text, nullptr);
  // Cleared to show that `reopen_component_model` fills the model again by itself.
  component_schema = {};
  EXPECT_TRUE(reopen_component_model(session.get()));
  EXPECT_NE(component_schema.CICSTable, nullptr);
  // `close_repository` takes over the session, hence `release`: with `get` the owner would end it
  // a second time.
  EXPECT_TRUE(close_repository(session.release()));

  EXPECT_FALSE(open_repository("REPOS"));  // it is no administration database
}

TEST(Opening, WithoutTheComponentDatabaseGivesTheAdministrationOnly) {
  const scratch_directory directory;
  EXPECT_FALSE(open_admin_repository("TDX"));
  ASSERT_TRUE(create());
  std::filesystem::remove("REPOS.mdb");
  // A failed opening has to give back all the objects it made on the way, so the count must not
  // change.
  const std::size_t objects_before = kr_objects_in_use();
  EXPECT_FALSE(open_repository("TDX"));
  EXPECT_EQ(kr_objects_in_use(), objects_before);

  owned_session session = open_admin_repository("TDX");
  ASSERT_TRUE(session);
  EXPECT_FALSE(reopen_component_model(session.get()));
  std::string unused;
  EXPECT_TRUE(global_parameter_op(session.get(), admin_action::remove, "DBPATH", unused));
  session.reset();
  EXPECT_FALSE(open_repository("TDX"));
  EXPECT_FALSE(close_repository(nullptr));
}

TEST(RecordAccess, GoesByTheNamesOfTypes) {
  scratch_repository repository;
  cs_handle* db = repository.session()->admin.get();
  const dbkey loader = find_record_by_type_name(db, "ORVALoader", "QRXCOB");
  EXPECT_THAT(list_related_records(db, "FileTypeTdx", "COPY", "runs"), ElementsAre(loader));
  EXPECT_THAT(keys_of(db, list_related_records(db, "ORVALoader", "QRXCOB", "isRunBy")),
              ElementsAre("COBOL", "COPY"));

  // The limits include a closing zero: 5 leaves four characters of the type name, and 7 is just
  // enough for the six of the key.
  const auto cut = describe_record(db, loader, 5, 7);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->type_name, "ORVA");
  EXPECT_EQ(cut->key, "QRXCOB");

  EXPECT_FALSE(describe_record(db, 0));
  EXPECT_EQ(find_record_by_type_name(db, "Nothing", "QRXCOB"), 0U);
  // An unknown type, a missing record or a name that is no relation gives a list marked as failed,
  // which differs from a valid list without records.
  EXPECT_TRUE(list_records_of_type(db, "Nothing").failed());
  EXPECT_TRUE(list_related_records(db, "ORVALoader", "NONE", "isRunBy").failed());
  EXPECT_TRUE(list_related_records(db, "ORVALoader", "QRXCOB", "User").failed());
}

TEST(ConstructKeys, HaveFiveNumbersOrFourWithoutTheProgramCode) {
  const auto reformatted = [](std::string_view key) {
    const std::optional<construct_key> parsed = parse_construct_key(key);
    return parsed ? format_construct_key(*parsed) : "refused";
  };
  EXPECT_EQ(reformatted("70000  8 3 5 7"), "70000 8 3 5 7");
  // With four numbers the missing one is the program code, the fourth of five: it becomes 0, and 7
  // remains the file code.
  EXPECT_EQ(reformatted("12 8 3 7"), "12 8 3 0 7");
  EXPECT_EQ(reformatted("12 8 3"), "refused");
  EXPECT_EQ(reformatted("12 8 3 5 7 9"), "refused");
}

TEST(ConstructKeys, AreNumbersAndWordsApartByOneBlank) {
  // The third number is not set here and shows its default, 1. The two codes are the ends of the
  // 32-bit range; the lowest is written as a difference because 2147483648 does not fit an int.
  EXPECT_EQ(
      format_construct_key(
          {.line = -5, .column = 0, .program_code = 2147483647, .file_code = -2147483647 - 1}),
      "-5 0 1 2147483647 -2147483648");
  EXPECT_EQ(line_number_key(1000, 42), "1000 42");
  EXPECT_EQ(construct_type_key("TEXT", 7), "TEXT 7");
  EXPECT_EQ(construct_type_key("", -1), " -1");
}

}  // namespace
}  // namespace qrx::testing
