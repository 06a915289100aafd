/*
 * Checks registering, moving and querying source files, both through the calls and through a text
 * dump of the administrative database taken before and after. The fixture adds a second state and
 * logs the administrator in, so a test starts with a user and the states DEVELOPMENT and TEST to
 * move between. The parameterised tests run once in each mode, and one further test injects a
 * write fault. Refusals are judged by the return value, the log file and an unchanged dump.
 */
#include "repository/source_files.h"

#include <functional>

#include "engine/cs_links.h"
#include "repository/admin_queries.h"
#include "repository/component_model.h"
#include "repository/registration.h"
#include "repository/repository_fixture.h"

namespace qrx::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Optional;

class SourceFiles : public fixture_in_each_mode {
 protected:
  void SetUp() override { ASSERT_TRUE(add_state("TEST") && login_administrator()); }

  // Puts the file and its type straight into the component database, so the file counts as loaded
  // without being registered to a user.
  void load(std::string_view file, std::string_view type) {
    cs_handle* db = repository.db();
    ASSERT_TRUE(cs_relate(db, component_schema.identifies,
                          cs_store(db, component_schema.FileType, type),
                          cs_store(db, component_schema.SourceFile, file)));
  }

  bool move(std::string_view file, std::string_view state, move_kind kind = move_kind::checked) {
    return move_source_file(session(), kind, state, file, "COBOL", "MOVE.LOG");
  }

  // The size cuts user and state separately: with 3, "KOLTRIB DEVELOPMENT" becomes "KOL DEV".
  std::string place_of(std::string_view file, std::size_t size = any_size) {
    const auto place = get_source_owner_and_state(session(), file, size);
    return place ? place->user + ' ' + place->state : "unregistered";
  }
};

INSTANTIATE_TEST_SUITE_P(, SourceFiles, each_mode(), mode_name);

TEST_P(SourceFiles, MoveBetweenViewsThatExistOnlyWhileTheyHoldOne) {
  const auto before = admin_contents();
  // A backslash, a slash and a bare drive colon each end the path part, so the files are known
  // from here on as PAY.CBL and RUN.JCL.
  ASSERT_TRUE(register_source_file(session(), "COBOL", "C:\\SRC/PAY.CBL"));
  ASSERT_TRUE(register_source_file(session(), "JCL", "C:RUN.JCL"));
  EXPECT_EQ(place_of("PAY.CBL"), "KOLTRIB DEVELOPMENT");
  EXPECT_EQ(place_of("PAY.CBL", 3), "KOL DEV");

  ASSERT_TRUE(move("PAY.CBL", "TEST"));
  EXPECT_THAT(list_user_files(session(), "KOLTRIB"),
              Optional(ElementsAre(user_file{"RUN.JCL", "JCL", "DEVELOPMENT"},
                                   user_file{"PAY.CBL", "COBOL", "TEST"})));
  ASSERT_TRUE(move("RUN.JCL", "TEST"));
  // The move took the last file out of KOLTRIB:DEVELOPMENT, so that view has left the dump
  // together with its link.
  EXPECT_THAT(
      lines_from(admin_contents(), "UserView"),
      ElementsAre("UserView KOLTRIB:TEST", "UserView KOLTRIB:TEST -hasActive-> State TEST"));
  // move() passes COBOL for this file too, yet the type given at registration stays.
  EXPECT_EQ(get_source_file_type(session(), "RUN.JCL"), "JCL");

  ASSERT_TRUE(move("PAY.CBL", "", move_kind::forced));
  ASSERT_TRUE(move("RUN.JCL", "", move_kind::forced));
  EXPECT_EQ(place_of("PAY.CBL"), "unregistered");
  EXPECT_EQ(admin_contents(), before);
}

TEST_P(SourceFiles, ARefusedMoveLogsItsReasonAndChangesNothing) {
  ASSERT_TRUE(register_source_file(session(), "COBOL", "PAY.CBL"));
  // The %s would spoil the expected message if a file name were used as a format string.
  load("OLD%s.CBL", "COBOL");
  const auto enrol = [&](std::string_view type, std::string_view file) {
    return register_source_file(session(), type, file, "MOVE.LOG");
  };
  // The entry that closes the repository has to stay last, since an attempt after it could be
  // refused for want of a login instead of for its own reason. An empty message stands for a
  // refusal that logs nothing.
  const std::pair<std::string_view, std::function<bool()>> refusals[] = {
      {"", [&] { return enrol("COBOL", "PAY.CBL"); }},
      {"", [&] { return move("NEW.CBL", "", move_kind::forced); }},
      {"Invalid database or file type or file name.\n", [&] { return enrol("", "NEW.CBL"); }},
      {"File OLD%s.CBL already in Maintenance Database\n",
       [&] { return enrol("COBOL", "D:\\OLD%s.CBL"); }},
      {"Invalid database or file name.\n", [&] { return move("", "TEST"); }},
      {"Invalid state name to move around.\n", [&] { return move("PAY.CBL", ""); }},
      {"Invalid state name given.\n", [&] { return move("PAY.CBL", "test"); }},
      {"Invalid file type given.\n",
       [&] {
         return move_source_file(session(), move_kind::checked, "TEST", "PAY.CBL", "", "MOVE.LOG");
       }},
      {"Invalid user login name.\n", [&] { return repository.close(), move("PAY.CBL", "TEST"); }},
  };
  const auto before = admin_contents();
  std::string log;
  for (const auto& [message, attempt] : refusals) {
    EXPECT_FALSE(attempt()) << message;
    // The log is appended to, so the expected text grows with the refusals: one line after the
    // third attempt, two after the fourth.
    EXPECT_EQ(read_file("MOVE.LOG"), log += message);
    ASSERT_EQ(admin_contents(), before) << message;
  }
}

TEST_P(SourceFiles, BelongToTheUserOfExactlyThatName) {
  // AB is a prefix of ABC, so matching an owner by the start of a view name such as ABC:TEST would
  // mix the two users up.
  ASSERT_TRUE(add_user("AB") && add_user("ABC") && login_user(session(), "ABC", "PW"));
  ASSERT_TRUE(move("PAY.CBL", "TEST"));
  EXPECT_EQ(get_source_state(session(), "PAY.CBL"), "TEST");

  ASSERT_TRUE(login_user(session(), "AB", "PW"));
  const auto before = admin_contents();
  // Another user's file shows its owner but not its state.
  EXPECT_EQ(place_of("PAY.CBL"), "ABC ?STATE?");
  EXPECT_FALSE(move("PAY.CBL", "DEVELOPMENT"));
  EXPECT_FALSE(move("PAY.CBL", "", move_kind::forced));
  EXPECT_EQ(admin_contents(), before);
  EXPECT_EQ(read_file("MOVE.LOG"), "");
  EXPECT_THAT(list_user_files(session(), "AB"), Optional(IsEmpty()));

  // A file in no view is anybody's to take.
  ASSERT_TRUE(cs_delete(admin(), admin_schema.UserView, "ABC:TEST"));
  EXPECT_EQ(place_of("PAY.CBL"), "?USER? ?STATE?");
  EXPECT_TRUE(move("PAY.CBL", "TEST"));
  EXPECT_EQ(place_of("PAY.CBL"), "AB TEST");
}

// Direct mode only: a commit goes on past a page that cannot be written.
using DirectMoves = repository_fixture;

TEST_F(DirectMoves, LeaveAFileInItsViewWhenTheNewOneCannotBeStored) {
  ASSERT_TRUE(add_state("TEST") && login_administrator());
  ASSERT_TRUE(register_source_file(session(), "COBOL", "PAY.CBL"));
  int writes = 0;
  // Fails the first write and lets later ones through. Reads are not counted, because the && stops
  // before the increment.
  dos::set_transfer_fault(
      [&](dos::transfer kind) { return kind == dos::transfer::write && ++writes == 1; });
  EXPECT_FALSE(move_source_file(session(), move_kind::checked, "TEST", "PAY.CBL", "COBOL"));
  // The fault refers to the local counter, so it is withdrawn before the query runs and before the
  // counter goes away.
  dos::set_transfer_fault(nullptr);
  EXPECT_EQ(get_source_state(session(), "PAY.CBL"), "DEVELOPMENT");
}

TEST_P(SourceFiles, HaveTheTypeTheyWereLoadedAsAndItsLoader) {
  ASSERT_TRUE(register_source_file(session(), "TEXT", "PAY.CBL"));
  EXPECT_FALSE(is_source_file_loaded(session(), "PAY.CBL"));
  EXPECT_TRUE(is_file_run_by_loader(session(), "PAY.CBL", "QRXTXT"));

  // The loaded type now takes the place of TEXT in the answers. Its loader is found from the
  // quoted word whatever the case, while the loader's own name has to match exactly.
  load("PAY.CBL", "\"cobol\" and more");
  load("ODD.DAT", "UNHEARD");
  EXPECT_EQ(get_source_file_type(session(), "PAY.CBL"), "\"cobol\" and more");
  EXPECT_TRUE(is_file_run_by_loader(session(), "PAY.CBL", "QRXCOB"));
  EXPECT_FALSE(is_file_run_by_loader(session(), "PAY.CBL", "qrxcob"));
  EXPECT_FALSE(is_file_run_by_loader(session(), "ODD.DAT", ""));
  EXPECT_FALSE(is_loaded_unregistered(session(), "PAY.CBL"));
  EXPECT_TRUE(is_loaded_unregistered(session(), "ODD.DAT"));

  // A failed query leaves its reason in file_query_error, which is read before the next query can
  // change it.
  EXPECT_EQ(get_source_file_type(nullptr, "PAY.CBL"), std::nullopt);
  EXPECT_EQ(file_query_error, file_query_code::no_session);
  EXPECT_EQ(get_source_file_type(session(), "NONE"), std::nullopt);
  EXPECT_EQ(file_query_error, file_query_code::no_such_name);
  EXPECT_EQ(get_file_type_loader(session(), ""), std::nullopt);
  EXPECT_EQ(file_query_error, file_query_code::no_file_type);
}

TEST_P(SourceFiles, GetALinkFileNameThatNoFileHas) {
  user_info user{.password = "PW", .security_level = "SUPERUSER", .development_path = "D:\\DEV.1"};
  ASSERT_TRUE(user_op(session(), admin_action::add, "ANN", user) &&
              login_user(session(), "ANN", "PW"));
  // Numbers 0 and 1 are taken, whatever the case or extension. XTR000020 is one digit longer and
  // does not use up 2, and XTR00003 lies beyond the gap, so 2 is the first free number.
  for (const char* name : {"XTR00000.LNK", "xtr00001", "XTR000020.LNK", "XTR00003.A"}) {
    write_file(std::filesystem::path("DEV.1") / name, "");
  }
  EXPECT_EQ(new_link_file_name(session()), "D:\\DEV.1\\XTR00002");

  repository.close();
  EXPECT_EQ(new_link_file_name(session()), std::nullopt);
  EXPECT_EQ(file_query_error, file_query_code::no_development_path);
}

}  // namespace
}  // namespace qrx::testing
