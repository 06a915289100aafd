/*
 * Provides the fixtures for tests that work on a scratch repository. Their helpers reach the
 * databases through `session`, which applies the chosen engine mode each time, so a test may
 * change `mode` or close the repository midway. At the end the databases must still be sound, and
 * the fixture with a parameter also demands that no transaction or lock is left.
 */
#pragma once

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "engine/cs_handle.h"
#include "engine/cs_records.h"
#include "repository/admin_model.h"
#include "repository/admin_records.h"
#include "repository/login.h"
#include "testing/scratch_repository.h"
#include "testing/structure_check.h"

namespace qrx::testing {

enum class engine_mode { direct, transactions };

// A repository that must still be sound when the test ends.
class repository_fixture : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_TRUE(repository.is_sound()); }

  repository_session* session() {
    repository_session* open = repository.session();
    // Set at each call and not just once, because after `repository.close()` the next call works
    // on a new session that does not know the mode.
    open->admin->direct = mode == engine_mode::direct;
    return open;
  }

  cs_handle* admin() { return session()->admin.get(); }

  // The session stays open, with its login.
  static std::vector<std::string> admin_contents() { return list_database("TDX"); }

  bool login_administrator() { return login_user(session(), "KOLTRIB", "SECRET"); }

  // The password is PW.
  bool add_user(std::string_view name, const std::string& level = "SUPERUSER") {
    user_info user{.password = "PW", .security_level = level, .development_path = "D:\\DEV"};
    return user_op(session(), admin_action::add, name, user);
  }

  bool add_level(std::string_view name) {
    std::string description = "A level";
    return security_level_op(session(), admin_action::add, name, description);
  }

  bool add_state(std::string_view name) { return state_op(session(), admin_action::add, name); }

  bool add_script(std::string_view name, script_entry script) {
    return script_op(session(), admin_action::add, name, script);
  }

  bool add_user_parameter(std::string_view user, std::string_view name, std::string value) {
    return user_parameter_op(session(), admin_action::add, user, name, value);
  }

  scratch_repository repository;
  engine_mode mode = engine_mode::direct;  // of the administration database
};

// For tests that run once in each mode. No operation may leave a page locked.
class fixture_in_each_mode : public repository_fixture,
                             public ::testing::WithParamInterface<engine_mode> {
 protected:
  // Set in the constructor, so the mode holds before a `SetUp` opens the session.
  fixture_in_each_mode() { mode = GetParam(); }

  void TearDown() override {
    // Checked before the base class tests for soundness, while the session is still as the test
    // left it.
    EXPECT_FALSE(admin()->in_transaction);
    EXPECT_TRUE(admin()->pending.held.empty());
    repository_fixture::TearDown();
  }
};

inline auto each_mode() {
  return ::testing::Values(engine_mode::direct, engine_mode::transactions);
}

// Becomes part of the test's name, for which GoogleTest accepts letters, digits and underscores.
inline std::string mode_name(const ::testing::TestParamInfo<engine_mode>& test) {
  return test.param == engine_mode::direct ? "Direct" : "Transactions";
}

// The lines of a listing that begin with the text.
inline std::vector<std::string> lines_from(const std::vector<std::string>& lines,
                                           std::string_view start) {
  std::vector<std::string> chosen;
  for (const std::string& line : lines) {
    if (line.starts_with(start)) chosen.push_back(line);
  }
  return chosen;
}

}  // namespace qrx::testing
