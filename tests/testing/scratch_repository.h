#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "repository/session.h"
#include "testing/scratch_directory.h"

namespace qrx::testing {

// A new, small repository in a scratch directory, and a session on it. It is named TDX, its
// component database REPOS, and its administrator KOLTRIB has the password SECRET. SOURCEPATH is
// D:\SOURCE. The file types are TEXT, COBOL, COPY, JCL, BMS, MFS, PSB, DBD, DB2 and CICS, each run
// by its loader.
class scratch_repository {
 public:
  scratch_repository();

  // Open the repository again when it was closed.
  repository_session* session();
  cs_handle* db();  // the component database

  // Needed before a program runs, and before code that opens a session of its own.
  void close();

  // The structure check of both databases, and `list_database` of the component database. Each
  // closes the repository first.
  ::testing::AssertionResult is_sound();
  std::vector<std::string> contents();

  const std::filesystem::path& path() const { return directory_.path(); }

 private:
  scratch_directory directory_;
  owned_session session_;
};

}  // namespace qrx::testing
