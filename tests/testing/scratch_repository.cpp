/*
 * Builds a repository for a test and switches between using it through a session and reading its
 * files. The constructor creates it, sets its source path and adds the file types; session() and
 * db() open it again on demand after close(). is_sound() and contents() close it first, since the
 * checks read what is on disk. A pointer from session() or db() must therefore not be kept across
 * those calls.
 */
#include "testing/scratch_repository.h"

#include <cstdlib>
#include <iostream>
#include <utility>

#include "repository/admin_model.h"
#include "repository/admin_records.h"
#include "testing/structure_check.h"

namespace qrx::testing {
namespace {

constexpr std::string_view admin_name = "TDX";
constexpr std::string_view component_name = "REPOS";
constexpr std::int32_t planned_records = 5000;

constexpr std::pair<std::string_view, std::string_view> file_types[] = {
    {"TEXT", "QRXTXT"}, {"COBOL", "QRXCOB"}, {"COPY", "QRXCOB"}, {"JCL", "QRXJCL"},
    {"BMS", "QRXBMS"},  {"MFS", "QRXMFS"},   {"PSB", "QRXPSB"},  {"DBD", "QRXDBD"},
    {"DB2", "QRXDB2"},  {"CICS", "QRXCIC"},
};

// A test cannot go on without its repository.
void require(bool done, std::string_view step) {
  if (done) return;
  std::cerr << "The scratch repository cannot be " << step << ".\n";
  std::abort();
}

}  // namespace

// directory_ is declared before session_, so the drive and the working directory are set up before
// create_repository runs, and the session ends before the directory is removed.
scratch_repository::scratch_repository()
    : session_(
          create_repository(admin_name, component_name, planned_records, {.password = "SECRET"})) {
  require(session_ != nullptr, "created");
  std::filesystem::create_directory(path() / "SOURCE");
  std::string source_path = "D:\\SOURCE";
  require(global_parameter_op(session(), admin_action::change, source_path_parameter, source_path),
          "given its source path");
  for (const auto& [type, loader] : file_types) {
    require(add_file_type(session(), type, loader), "given its file types");
  }
}

repository_session* scratch_repository::session() {
  if (!session_) session_ = open_repository(admin_name);
  require(session_ != nullptr, "opened");
  return session_.get();
}

cs_handle* scratch_repository::db() { return session()->components.get(); }

void scratch_repository::close() {
  if (!session_) return;
  // release() empties session_ before the close is judged, so even after a failed close the next
  // session() opens the repository anew.
  EXPECT_TRUE(close_repository(session_.release()));
}

::testing::AssertionResult scratch_repository::is_sound() {
  close();
  const ::testing::AssertionResult admin = is_sound_database(admin_name);
  // A faulty admin database ends the check, and its fault is the one reported.
  return admin ? is_sound_database(component_name) : admin;
}

std::vector<std::string> scratch_repository::contents() {
  close();
  return list_database(component_name);
}

}  // namespace qrx::testing
