#pragma once

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "engine/cs_records.h"
#include "repository/admin_model.h"
#include "repository/admin_records.h"
#include "repository/login.h"
#include "testing/scratch_repository.h"
#include "testing/structure_check.h"

namespace qrx::testing {

// A repository that must still be sound when the test ends.
class repository_fixture : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_TRUE(repository.is_sound()); }

  repository_session* session() { return repository.session(); }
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
};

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
