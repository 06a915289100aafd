/*
 * Checks how the administration operations store, change, read and remove records, how they refuse
 * a request, and what a login builds from those records. The tests act through session(), look at
 * the stored data through admin(), and compare snapshots from admin_contents() to show what an
 * operation changed or left alone. A refusal is a false result plus a reason in the shared
 * admin_error, so the loops over refusals reset it before an attempt. Setup steps use ASSERT
 * because later expectations build on them.
 */
#include <functional>

#include "engine/cs_dictionary.h"
#include "engine/cs_links.h"
#include "engine/cs_transactions.h"
#include "repository/admin_queries.h"
#include "repository/component_model.h"
#include "repository/registration.h"
#include "repository/repository_fixture.h"

namespace qrx::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Optional;
using ::testing::SizeIs;

using Administration = fixture_in_each_mode;
// Runs the Administration tests once for each parameter from each_mode(), so an expectation there
// has to hold in whichever mode is set. The suites declared with TEST_F run once.
INSTANTIATE_TEST_SUITE_P(, Administration, each_mode(), mode_name);

using AdminTransactions = repository_fixture;
using Login = repository_fixture;

constexpr admin_action add = admin_action::add;
constexpr admin_action change = admin_action::change;
constexpr admin_action drop = admin_action::remove;
constexpr admin_action read = admin_action::select;

TEST_P(Administration, KeepsAUserWithExactlyOneLevel) {
  ASSERT_TRUE(add_level("clerk"));
  const auto before = admin_contents();
  // The description has 60 characters and 50 are kept. The password has 12, and its first 10 come
  // back in capitals as LONGPASSWO. The path comes back as given.
  user_info user{std::string(60, 'd'), "longpassword", "clerk", "D:\\ANN"};
  // An action made from a lower-case letter has to work as an add, which the read below proves.
  ASSERT_TRUE(user_op(session(), admin_action{'a'}, "ann", user));

  user_info stored;
  ASSERT_TRUE(user_op(session(), read, "Ann", stored));
  EXPECT_EQ(stored.description, std::string(50, 'd'));
  EXPECT_EQ(stored.password, "LONGPASSWO");
  EXPECT_EQ(stored.security_level, "CLERK");
  EXPECT_EQ(stored.development_path, "D:\\ANN");

  user = {"Ann", "new", "superuser", "E:\\"};
  ASSERT_TRUE(user_op(session(), change, "ANN", user));
  // The same change runs twice, so a level link that was set again would show as a second element
  // below. The old link to CLERK has to be gone too, since ElementsAre accepts exactly one record
  // here.
  ASSERT_TRUE(user_op(session(), change, "ANN", user));
  EXPECT_THAT(list_related_records(admin(), "User", "ANN", "hasAuthorization"),
              ElementsAre(find_record_by_type_name(admin(), "SecurityLevel", "SUPERUSER")));
  EXPECT_TRUE(login_user(session(), "ANN", "NEW"));

  EXPECT_TRUE(user_op(session(), drop, "ANN", user));
  // The snapshot was taken after CLERK was added, so the level stays and the user has to be gone
  // with its links.
  EXPECT_EQ(admin_contents(), before);
}

TEST_P(Administration, AddsChangesReadsAndRemovesEveryKindOfValue) {
  const dbkey loader = find_record_by_type_name(admin(), "ORVALoader", "QRXRDO");
  using operation = std::function<bool(admin_action, std::string_view, std::string&)>;
  // Gives the four operations on a named text value one signature, so that one loop can drive
  // them. The loader matters to file types alone.
  const operation operations[] = {
      [&](auto action, auto name, auto& v) {
        return global_parameter_op(session(), action, name, v);
      },
      [&](auto action, auto name, auto& v) {
        return security_level_op(session(), action, name, v);
      },
      [&](auto action, auto name, auto& v) {
        return file_type_op(session(), action, name, v, loader);
      },
      [&](auto action, auto name, auto& v) {
        return user_parameter_op(session(), action, "koltrib", name, v);
      },
  };
  const auto before = admin_contents();
  for (const operation& operate : operations) {
    // One character more than the 50 that are kept. The same string is input for add and change
    // and output for read.
    std::string value(51, 'v');
    EXPECT_TRUE(operate(add, "name", value));
    EXPECT_TRUE(operate(read, "NAME", value));
    EXPECT_EQ(value, std::string(50, 'v'));
    value = "Short";
    EXPECT_TRUE(operate(change, "Name", value));
    // Emptied so that the text checked below can come from the read alone and is not left over
    // from the change.
    value.clear();
    EXPECT_TRUE(operate(read, "name", value));
    EXPECT_EQ(value, "Short");
    EXPECT_TRUE(operate(drop, "name", value));
    EXPECT_EQ(admin_contents(), before);
  }
}

// A description over 50 characters is cut, but a path has to be refused, since a shortened path
// would name another place.
TEST_P(Administration, RefusesAPathThatWouldBeCut) {
  std::string old_value;
  std::string component_path = "D:\\DB";
  // SERVICEPATH has to go because an attempt below adds it, and dbpath has to exist for ann
  // because another one changes it.
  ASSERT_TRUE(add_user("ANN") && global_parameter_op(session(), drop, "SERVICEPATH", old_value) &&
              user_parameter_op(session(), add, "ann", "dbpath", component_path));
  // Three characters for the drive and backslash plus 47 make 50, the longest path that is
  // accepted. One more gives 51.
  const std::string fits = "D:\\" + std::string(47, 'p');
  const std::string too_long = fits + 'p';
  using attempt = std::function<bool(admin_action, const std::string&)>;
  const std::pair<admin_action, attempt> attempts[] = {
      {add,
       [&](auto action, auto path) {
         // The operation can write to its text, so it gets a copy. With the path that fits, the
         // add is followed by a removal and leaves the records as they were. With the long one, &&
         // stops before the removal.
         std::string value = path;
         return global_parameter_op(session(), action, "servicepath", value) &&
                global_parameter_op(session(), drop, "SERVICEPATH", value);
       }},
      {change,
       [&](auto action, auto path) {
         // A change is not undone, so the accepted path stays and is read back after the loop.
         std::string value = path;
         return global_parameter_op(session(), action, "SourcePath", value);
       }},
      {add,
       [&](auto action, auto path) {
         std::string value = path;
         return user_parameter_op(session(), action, "ann", "servicepath", value) &&
                user_parameter_op(session(), drop, "ann", "servicepath", value);
       }},
      {change,
       [&](auto action, auto path) {
         std::string value = path;
         return user_parameter_op(session(), action, "Ann", "DbPath", value);
       }},
      {add,
       [&](auto action, auto path) {
         user_info user{"", "PW", "SUPERUSER", path};
         return user_op(session(), action, "BOB", user) && user_op(session(), drop, "BOB", user);
       }},
      {change,
       [&](auto action, auto path) {
         user_info user{"", "PW", "SUPERUSER", path};
         return user_op(session(), action, "ANN", user);
       }},
  };
  for (const auto& [action, operate] : attempts) {
    const auto before = admin_contents();
    // Cleared so that the reason of an earlier attempt cannot satisfy the check below.
    admin_error = admin_reason::none;
    EXPECT_FALSE(operate(action, too_long));
    EXPECT_EQ(admin_error, admin_reason::path_too_long);
    EXPECT_EQ(admin_contents(), before);
    // Comes after the comparison because an accepted change alters the contents. The next turn
    // takes a new snapshot for the same reason.
    EXPECT_TRUE(operate(action, fits));
  }

  std::string value;
  ASSERT_TRUE(global_parameter_op(session(), read, "SOURCEPATH", value));
  EXPECT_EQ(value, fits);
  user_info user;
  ASSERT_TRUE(user_op(session(), read, "ANN", user));
  EXPECT_EQ(user.development_path, fits);
}

TEST_P(Administration, MovesTheLinksOfScriptsAndFileTypes) {
  ASSERT_TRUE(add_state("TEST"));
  // The file name comes back without .svc and in the case given, while the target comes back in
  // capitals, as the state is named.
  ASSERT_TRUE(add_script("Promote", {"longfilename.svc", "development", 'X', 4}));
  script_entry script;
  ASSERT_TRUE(script_op(session(), read, "Promote", script));
  EXPECT_EQ(script.service_file.text(), "longfilename");
  EXPECT_EQ(script.target_state.text(), "DEVELOPMENT");
  EXPECT_EQ(script.flags, 4);
  EXPECT_EQ(get_script_kind(session(), "Promote"), 'X');

  // The link moves from DEVELOPMENT to TEST, is set to TEST again, and is removed by an empty
  // target. The lines counted are therefore 1, 1 and 0: the move must not leave the old link and
  // the repeat must not add a second.
  for (const std::string_view target : {"TEST", "TEST", ""}) {
    script.target_state = target;
    ASSERT_TRUE(script_op(session(), change, "Promote", script));
    EXPECT_THAT(lines_from(admin_contents(), "Script Promote -"), SizeIs(target.empty() ? 0 : 1));
    ASSERT_TRUE(script_op(session(), read, "Promote", script));
    EXPECT_EQ(script.target_state.text(), target);
  }
  EXPECT_THAT(list_script_names(session()), Contains("Promote"));
  // Ten scripts exist here, since nine are left once Promote is dropped, so the unreserved list
  // leaves one out.
  EXPECT_THAT(list_unreserved_scripts(session()), SizeIs(9));
  EXPECT_TRUE(script_op(session(), drop, "Promote", script));
  EXPECT_THAT(list_script_names(session()), SizeIs(9));

  std::string description = "Tables";
  const dbkey loader = find_record_by_type_name(admin(), "ORVALoader", "QRXRDO");
  ASSERT_TRUE(file_type_op(session(), change, "cics", description, loader));
  EXPECT_THAT(list_related_records(admin(), "FileTypeTdx", "CICS", "runs"), ElementsAre(loader));
}

TEST_P(Administration, ARefusalGivesItsReasonAndChangesNothing) {
  // The setup gives the refusals something to run into: a parameter for the second EDITOR, a state
  // for the rename of DEVELOPMENT to test, and a panel for the second add.
  ASSERT_TRUE(add_user_parameter("KOLTRIB", "EDITOR", "vi"));
  ASSERT_TRUE(add_state("TEST"));
  ASSERT_TRUE(panel_op(session(), add, "Menu"));
  repository_session* s = session();
  std::string text = "changed";
  system_settings settings;
  user_info user{.password = "CHANGED", .security_level = "SUPERUSER"};
  user_info no_level{.password = "CHANGED", .security_level = "NONE"};
  script_entry script{"changed.svc"};
  script_entry no_target{"changed.svc", "NONE"};
  const dbkey loader = find_record_by_type_name(admin(), "ORVALoader", "QRXRDO");
  // A valid key of the wrong type. It belongs to a State, so checking a loader key for zero is not
  // enough; both cases below give reason 19.
  const dbkey no_loader = find_record_by_type_name(admin(), "State", "TEST");

  // Pairs the expected reason with a call that has to be refused. The reasons are plain numbers,
  // so renumbering admin_reason makes the test fail. Calls can share a number: 7 covers a null
  // session, an empty parameter name and a state change without a new name.
  const std::pair<int, std::function<bool()>> refusals[] = {
      {1, [&] { return global_parameter_op(s, add, "dbpath", text); }},
      {2, [&] { return global_parameter_op(s, change, "NONE", text); }},
      {3, [&] { return state_op(s, read, "TEST"); }},
      {3, [&] { return panel_op(s, change, "Menu"); }},
      {3, [&] { return system_record_op(s, drop, settings); }},
      {3, [&] { return user_op(s, admin_action{'X'}, "KOLTRIB", user); }},
      {3, [&] { return enable_for_level(s, link_mode{2}, "TEST", "SUPERUSER"); }},
      {4, [&] { return reserve_state(s, "None", "TEST"); }},
      {5, [&] { return panel_op(s, add, "Menu"); }},
      {6, [&] { return panel_op(s, drop, "MENU"); }},
      {7, [&] { return user_op(nullptr, read, "KOLTRIB", user); }},
      {7, [&] { return user_parameter_op(s, add, "KOLTRIB", "", text); }},
      {7, [&] { return state_op(s, change, "TEST"); }},
      {8, [&] { return security_level_op(s, drop, "SUPERUSER", text); }},
      {9, [&] { return script_op(s, add, "Cancel", script); }},
      {10, [&] { return allow_script_in_state(s, link_mode::add, "None", "TEST"); }},
      {11, [&] { return state_op(s, drop, "DEVELOPMENT"); }},
      {19, [&] { return file_type_op(s, add, "NEW", text, 0); }},
      {19, [&] { return file_type_op(s, change, "COBOL", text, no_loader); }},
      {21, [&] { return security_level_op(s, add, "superuser", text); }},
      {22, [&] { return user_op(s, add, "NEW", no_level); }},
      {22, [&] { return user_op(s, change, "KOLTRIB", no_level); }},
      {22, [&] { return enable_for_level(s, link_mode::add, "TEST", "NONE"); }},
      {23, [&] { return state_op(s, change, "DEVELOPMENT", "test"); }},
      {24, [&] { return enable_for_level(s, link_mode::add, "None", "SUPERUSER"); }},
      {25, [&] { return reserve_state(s, "FirstState", "NONE"); }},
      {26, [&] { return script_op(s, add, "New", no_target); }},
      {26, [&] { return script_op(s, change, "Cancel", no_target); }},
      {27, [&] { return user_op(s, add, "koltrib", user); }},
      {28, [&] { return user_parameter_op(s, add, "NOBODY", "EDITOR", text); }},
      {29, [&] { return user_parameter_op(s, add, "KOLTRIB", "editor", text); }},
      {30, [&] { return user_parameter_op(s, read, "KOLTRIB", "NONE", text); }},
      {31, [&] { return user_op(s, drop, "KOLTRIB", user); }},
      {32, [&] { return file_type_op(s, drop, "NONE", text); }},
      {33, [&] { return file_type_op(s, add, "COBOL", text, loader); }},
      {34, [&] { return script_op(s, drop, "InitialLoad", script); }},
  };
  const auto before = admin_contents();
  for (const auto& [reason, attempt] : refusals) {
    admin_error = admin_reason::none;
    EXPECT_FALSE(attempt()) << reason;
    EXPECT_EQ(static_cast<int>(admin_error), reason);
    // Stops at the first refusal that altered something, because the later ones are compared with
    // the same snapshot and would fail through no fault of their own.
    ASSERT_EQ(admin_contents(), before) << reason;
  }
}

TEST_P(Administration, RenamingAStateTakesItsViewsAndLinksAlong) {
  ASSERT_TRUE(login_administrator());
  ASSERT_TRUE(register_source_file(session(), "COBOL", "PAY.CBL"));
  ASSERT_TRUE(add_script("Back", {"back.svc", "DEVELOPMENT"}));
  // The expected result is made from the contents themselves, with the old name replaced wherever
  // it occurs, so a view or link that the rename forgets shows up as a difference.
  std::vector<std::string> expected = admin_contents();
  for (std::string& line : expected) {
    // The length of DEVELOPMENT is 11. The search goes on from the place just replaced, and since
    // TEST does not contain the old name, the loop ends.
    for (std::size_t at = 0; (at = line.find("DEVELOPMENT")) != std::string::npos;) {
      line.replace(at, 11, "TEST");
    }
  }

  ASSERT_TRUE(state_op(session(), change, "development", "test"));
  // Compared without regard to order, because a line can sort elsewhere under its new name.
  EXPECT_THAT(admin_contents(), ::testing::UnorderedElementsAreArray(expected));
  EXPECT_EQ(get_reserved_name(session(), "FirstState"), "TEST");
  EXPECT_THAT(list_user_files(session(), "koltrib"),
              Optional(ElementsAre(user_file{"PAY.CBL", "COBOL", "TEST"})));

  // The view of a state that was deleted is in the way.
  ASSERT_TRUE(cs_store(admin(), admin_schema.UserView, "KOLTRIB:OLD"));
  const auto before = admin_contents();
  EXPECT_FALSE(state_op(session(), change, "TEST", "OLD"));
  EXPECT_EQ(admin_contents(), before);
}

TEST_P(Administration, AStateIsNotRenamedWhenTwoOfItsViewsWouldGetOneKey) {
  ASSERT_TRUE(login_administrator() && register_source_file(session(), "COBOL", "PAY.CBL"));
  // Renames the state record alone, so the view of PAY.CBL keeps its old key. Registering RUN.JCL
  // then makes a second view, KOLTRIB:TEST, for the same state, and a rename to LIVE would give
  // both the key KOLTRIB:LIVE.
  ASSERT_TRUE(rename_record(admin(), repository_database::administration, admin_schema.State,
                            "DEVELOPMENT", "TEST"));
  ASSERT_TRUE(register_source_file(session(), "JCL", "RUN.JCL"));

  const auto before = admin_contents();
  EXPECT_FALSE(state_op(session(), change, "TEST", "LIVE"));
  EXPECT_EQ(admin_error, admin_reason::state_not_stored);
  EXPECT_EQ(admin_contents(), before);
}

TEST_P(Administration, RenamingARecordKeepsItsDataAndLinks) {
  constexpr auto database = repository_database::administration;
  ASSERT_TRUE(add_user("ANN"));
  const auto before = admin_contents();
  // Four refusals without a disk fault: the new name is taken, the old one does not exist, the
  // TRAMONTEX record may not be renamed, and the type does not belong to the database passed.
  EXPECT_FALSE(rename_record(admin(), database, admin_schema.User, "ANN", "KOLTRIB"));
  EXPECT_FALSE(rename_record(admin(), database, admin_schema.User, "NOBODY", "BOB"));
  EXPECT_FALSE(rename_record(admin(), database, admin_schema.TRAMONTEX, "TDX", "OTHER"));
  EXPECT_FALSE(
      rename_record(admin(), repository_database::components, admin_schema.User, "ANN", "BOB"));

  // A full disk, on which the new record cannot be stored.
  dos::set_transfer_fault([](dos::transfer kind) { return kind == dos::transfer::write; });
  EXPECT_FALSE(rename_record(admin(), database, admin_schema.User, "ANN", "BOB"));
  // The fault has to be lifted before the rename below, which must be able to write.
  dos::set_transfer_fault(nullptr);
  EXPECT_EQ(admin_contents(), before);

  ASSERT_TRUE(rename_record(admin(), database, admin_schema.User, "ANN", "BOB"));
  // The old name no longer logs in. BOB does, with the password, level and development path of
  // ANN, so both the data and the level link came along.
  EXPECT_FALSE(login_user(session(), "ANN", "PW"));
  ASSERT_TRUE(login_user(session(), "BOB", "PW"));
  EXPECT_EQ(session()->user->security_level, "SUPERUSER");
  EXPECT_EQ(get_parameter(session(), "DEVPATH"), "D:\\DEV");
}

TEST_P(Administration, SetsAndRemovesALinkOnce) {
  ASSERT_TRUE(add_level("CLERK"));
  ASSERT_TRUE(add_state("TEST"));
  ASSERT_TRUE(panel_op(session(), add, "Menu"));
  EXPECT_TRUE(is_enabled_for_level(session(), "TEST", "SUPERUSER"));
  EXPECT_FALSE(is_enabled_for_user(session(), "TEST"));  // nobody is logged in

  // Each mode comes twice, since adding a link that exists and removing one that is gone both
  // count as success. The checks expect true, true, false, false.
  for (const link_mode wanted :
       {link_mode::add, link_mode::add, link_mode::remove, link_mode::remove}) {
    EXPECT_TRUE(enable_for_level(session(), wanted, "Menu", "CLERK"));
    EXPECT_TRUE(allow_script_in_state(session(), wanted, "Cancel", "TEST"));
    EXPECT_EQ(is_enabled_for_level(session(), "Menu", "CLERK"), wanted == link_mode::add);
    EXPECT_EQ(can_execute_script(session(), "Cancel", "TEST"), wanted == link_mode::add);
  }

  const dbkey development = find_record_by_type_name(admin(), "State", "DEVELOPMENT");
  EXPECT_EQ(is_reserved_record(session(), development), reservation::reserved);
  // Reserving TEST moves the reservation instead of adding one, so DEVELOPMENT loses it.
  ASSERT_TRUE(reserve_state(session(), "FirstState", "TEST"));
  EXPECT_EQ(is_reserved_record(session(), development), reservation::not_reserved);
  EXPECT_EQ(get_reserved_name(session(), "FirstState"), "TEST");
  EXPECT_EQ(get_reserved_name(session(), "TDX"), std::nullopt);
}

TEST_P(Administration, AnswersForTheSystemRecordAndTheLoaders) {
  EXPECT_EQ(get_system_mode(session()), 'S');
  system_settings settings{'M', "Closed today"};
  ASSERT_TRUE(system_record_op(session(), change, settings));
  EXPECT_EQ(get_system_mode(session()), 'M');
  EXPECT_EQ(get_system_text(session()), "Closed today");

  EXPECT_EQ(get_loader_description(session(), "QRXCOB", 10), "IBM COBOL");
  EXPECT_EQ(get_loader_description(session(), "NONE"), std::nullopt);
  // The loader is found when its name stands in parentheses after the description; the description
  // alone gives no result.
  EXPECT_EQ(find_loader_by_description(session(), "DB2 Loader (QRXDB2)"), "QRXDB2");
  EXPECT_EQ(find_loader_by_description(session(), "DB2 Loader"), std::nullopt);
}

TEST_F(AdminTransactions, AnOperationOnALockedPageChangesNothingAndCanBeRepeated) {
  // Set before the first use of the session. The test needs transactions, because a second handle
  // has to hold a lock against it.
  mode = engine_mode::transactions;
  ASSERT_TRUE(login_administrator() && register_source_file(session(), "COBOL", "PAY.CBL"));
  ASSERT_TRUE(add_state("LIVE"));
  const cs_database other = cs_open("TDX");
  other->direct = false;
  const entity_type_handle file_type = cs_gettype(other.get(), "SourceFile");

  // Both need the file's page, and neither begins with it.
  const std::function<bool()> operations[] = {
      [&] { return state_op(session(), change, "DEVELOPMENT", "TEST"); },
      [&] { return move_source_file(session(), move_kind::forced, "LIVE", "PAY.CBL", ""); },
  };
  // The second operation starts from the result of the first, with the state already called TEST,
  // so each turn needs its own snapshot.
  for (const auto& operation : operations) {
    const auto before = admin_contents();
    // Holds the page of the file for update in an open transaction. The operation runs into it
    // after some work is done and has to take that work back.
    ASSERT_TRUE(cs_begin(other.get()) && cs_findupd(other.get(), file_type, "PAY.CBL"));
    EXPECT_FALSE(operation());
    // Gives up the lock, after which the same call has to succeed.
    ASSERT_TRUE(cs_rollback(other.get()));
    EXPECT_EQ(admin_contents(), before);
    EXPECT_TRUE(operation());
    // Guards against an operation that reports success without doing anything.
    EXPECT_NE(admin_contents(), before);
  }
}

TEST_F(AdminTransactions, ARenameIsUndoneWhicheverReadFails) {
  mode = engine_mode::transactions;
  ASSERT_TRUE(login_administrator() && register_source_file(session(), "COBOL", "PAY.CBL"));
  const auto before = admin_contents();
  int failing = 0;
  // Lets the first read of the rename fail, then the second, and so on until a try succeeds. If a
  // rename made 30 reads and needed them all, tries 1 to 30 would fail and try 31 would succeed.
  // The check at the top sees what the previous try left behind.
  for (bool renamed = false; !renamed;) {
    ASSERT_EQ(admin_contents(), before) << failing;
    // The bound ends the test if the rename cannot succeed at all.
    ASSERT_LT(++failing, 2000);
    // Counted anew for each try, so exactly one read can match failing. Writes are not counted,
    // and the undo that follows can still use the disk.
    int reads = 0;
    dos::set_transfer_fault(
        [&](dos::transfer kind) { return kind == dos::transfer::read && ++reads == failing; });
    renamed = state_op(session(), change, "DEVELOPMENT", "TEST");
    // The hook refers to reads, which is local to this turn, so it has to be removed before the
    // turn ends.
    dos::set_transfer_fault(nullptr);
  }
  // At least one try has to have failed, or no undo was tested.
  EXPECT_GT(failing, 1);
  EXPECT_THAT(list_user_files(session(), "KOLTRIB"),
              Optional(ElementsAre(user_file{"PAY.CBL", "COBOL", "TEST"})));
}

TEST_F(Login, IgnoresCaseAndLeavesTheSessionAloneWhenRefused) {
  // Before a login there is no parameter tree, so even the global DBPATH is not found.
  EXPECT_FALSE(build_parameter_tree(session()));
  EXPECT_EQ(get_parameter(session(), "DBPATH"), std::nullopt);
  ASSERT_TRUE(add_user("ANN"));
  ASSERT_TRUE(login_user(session(), "koltrib", "secret"));
  // Tries a password cut short, one too long, an empty one, an unknown user and empty input.
  // Naming std::pair in the first element lets the type of the whole list be deduced.
  for (const auto& [name, password] :
       {std::pair{"ANN", "P"}, {"ANN", "PWX"}, {"ANN", ""}, {"NOBODY", "PW"}, {"", ""}}) {
    EXPECT_FALSE(login_user(session(), name, password)) << name << ' ' << password;
  }
  EXPECT_EQ(session()->user_name, "KOLTRIB");
  EXPECT_EQ(session()->user_record, find_record_by_type_name(admin(), "User", "KOLTRIB"));
  EXPECT_EQ(get_parameter(session(), "USERID"), "KOLTRIB");
}

TEST_F(Login, LetsUserParametersHideGlobalOnes) {
  ASSERT_TRUE(add_user("ANN"));
  // A user without parameters gives an empty list and also sets a reason.
  EXPECT_THAT(list_user_parameter_names(session(), "ANN"), IsEmpty());
  EXPECT_EQ(admin_error, admin_reason::user_parameter_not_found);
  ASSERT_TRUE(add_user_parameter("ann", "sourcepath", "D:\\Mine"));
  // This value must not win, because DEVPATH comes from the development path in the user record.
  ASSERT_TRUE(add_user_parameter("ann", "devpath", "D:\\IGNORED"));

  ASSERT_TRUE(login_user(session(), "ANN", "PW"));
  EXPECT_EQ(get_parameter(session(), "SOURCEPATH"), "D:\\Mine");
  EXPECT_EQ(get_parameter(session(), "DEVPATH"), "D:\\DEV");
  EXPECT_EQ(get_parameter(session(), "DBPATH"), "D:\\REPOS");
  // A new login has to rebuild the parameters, or the SOURCEPATH of ANN would stay visible to the
  // next user.
  ASSERT_TRUE(login_administrator());
  EXPECT_EQ(get_parameter(session(), "SOURCEPATH"), "D:\\SOURCE");
}

TEST_F(Login, OffersTheScriptsThatTheLevelMayRun) {
  ASSERT_TRUE(add_level("CLERK") && add_user("ANN", "CLERK") && add_state("TEST"));
  // Flags 5 let a script be offered, while flags 2 keep Hidden out even though it is allowed in
  // TEST below. Nowhere is not allowed in any state by this test.
  ASSERT_TRUE(add_script("Flagged", {.flags = 5}) && add_script("Hidden", {.flags = 2}) &&
              add_script("Nowhere", {}));
  // The level reaches a script by way of a state: CLERK is enabled for TEST, and the scripts are
  // allowed in TEST.
  ASSERT_TRUE(enable_for_level(session(), link_mode::add, "TEST", "CLERK"));
  for (const char* script : {"Flagged", "Hidden", "InitialLoad", "Cancel"}) {
    ASSERT_TRUE(allow_script_in_state(session(), link_mode::add, script, "TEST"));
  }
  // Links the reservation directly. Cancel is then listed with order 99, where Flagged and Nowhere
  // have 10.
  ASSERT_TRUE(cs_relate(admin(), admin_schema.reservedBy,
                        find_record_by_type_name(admin(), "Script", "Cancel"),
                        find_record_by_type_name(admin(), "TRAMONTEX", "FixedService")));
  // Reads the services from the session at each call, because a login changes them.
  const auto offered = [&] {
    std::vector<std::string> lines;
    for (const KR_TNODE& node : nodes_of(session()->services.get())) {
      // The parentheses join the blank and the number into a std::string first, so the key is
      // appended to as text.
      lines.push_back(node.key + (' ' + std::to_string(node_value<script_entry>(node).order)));
    }
    return lines;
  };

  ASSERT_TRUE(login_user(session(), "ANN", "PW"));
  EXPECT_THAT(offered(), ElementsAre("Cancel 99", "Flagged 10", "InitialLoad 1"));
  EXPECT_TRUE(is_enabled_for_user(session(), "TEST"));
  EXPECT_FALSE(is_enabled_for_user(session(), "DEVELOPMENT"));

  ASSERT_TRUE(login_administrator());
  // Nine scripts were there before and two of the three added here are offered. Nowhere is among
  // them, so this login does not depend on links to states.
  EXPECT_THAT(offered(), SizeIs(9 + 2));
  EXPECT_THAT(offered(), Contains("Nowhere 10"));
}

TEST_F(Login, ReadingAPasswordLeavesTheOpenSessionIntact) {
  // Kept to show that the password lookups below do not replace the type handles the open session
  // works with.
  const entity_type_handle user_type = admin_schema.User;
  const entity_type_handle file_type = component_schema.SourceFile;
  EXPECT_EQ(get_user_password("KOLTRIB", "TDX"), "SECRET");
  // Unlike login_user, this lookup needs the name in the case in which it is stored.
  EXPECT_EQ(get_user_password("koltrib", "TDX"), std::nullopt);
  EXPECT_EQ(get_user_password("KOLTRIB", "REPOS"), std::nullopt);
  EXPECT_EQ(admin_schema.User, user_type);
  EXPECT_EQ(component_schema.SourceFile, file_type);
  EXPECT_TRUE(login_administrator());
}

}  // namespace
}  // namespace qrx::testing
