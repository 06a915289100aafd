/*
 * Gives a test its own directory, environment and drive D:, and puts the old state back
 * afterwards. A scratch_directory notes the working directory, changes variables through
 * scoped_variable objects, moves into the new directory and reloads the drives; its destructor
 * undoes this. Environment and working directory belong to the whole process, so nested objects
 * must end in the reverse order of their making. The file functions take host paths and work
 * without a scratch_directory.
 */
#include "testing/scratch_directory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/dos/drives.h"

namespace qrx::testing {
namespace {

namespace fs = std::filesystem;

void set_variable(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

fs::path new_directory() {
  std::string name = (fs::temp_directory_path() / "qrx-XXXXXX").string();
  if (::mkdtemp(name.data()) == nullptr) {
    std::perror("cannot make a scratch directory");
    std::abort();
  }
  return fs::canonical(name);
}

}  // namespace

scoped_variable::scoped_variable(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
  // getenv points into the environment, so the value is copied before set_variable changes it. A
  // variable that was unset leaves before_ empty and is unset again at the end.
  if (const char* before = std::getenv(name_.c_str())) before_ = before;
  set_variable(name_, value);
}

scoped_variable::~scoped_variable() { set_variable(name_, before_); }

scratch_directory::scratch_directory() : path_(new_directory()), before_(fs::current_path()) {
  for (const char* name :
       {"TDX", "PAGESIZE", "FILLFACTOR", "LINKTUNE", "BUFFERCOUNT", "VTIOCNT", "ERROR FILE"}) {
    variables_.emplace_back(name, std::nullopt);
  }
  variables_.emplace_back("QRX_DRIVES", "D=" + path_.string());
  fs::current_path(path_);
  dos::reload_drives();
}

scratch_directory::~scratch_directory() {
  std::error_code ignored;
  // The error_code forms keep a failed clean-up from throwing out of the destructor.
  fs::current_path(before_, ignored);
  fs::remove_all(path_, ignored);
  // The old QRX_DRIVES must be back before the drives are reloaded, or D: would still lead to the
  // removed directory.
  variables_.clear();
  dos::reload_drives();
}

void write_file(const fs::path& path, std::string_view content) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary);
  file << content << std::flush;
  EXPECT_TRUE(file.good()) << "cannot write " << path;
}

std::string read_file(const fs::path& path) {
  std::ostringstream content;
  content << std::ifstream(path, std::ios::binary).rdbuf();
  return std::move(content).str();
}

file_snapshot snapshot(const fs::path& top) {
  file_snapshot files;
  for (const auto& entry : fs::recursive_directory_iterator(top)) {
    if (entry.is_regular_file()) files[entry.path()] = read_file(entry.path());
  }
  return files;
}

void restore(const file_snapshot& files, const fs::path& top) {
  // The snapshot is complete before the first removal, so no directory is being walked while its
  // files go. Directories made since then stay.
  for (const auto& [path, content] : snapshot(top)) {
    if (!files.contains(path)) fs::remove(path);
  }
  for (const auto& [path, content] : files) write_file(path, content);
}

}  // namespace qrx::testing
