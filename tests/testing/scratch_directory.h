// A place of its own for each test.
#pragma once

#include <filesystem>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qrx::testing {

// Sets an environment variable, or unsets it, for as long as it lives.
class scoped_variable {
 public:
  scoped_variable(std::string name, const std::optional<std::string>& value);
  ~scoped_variable();
  scoped_variable(const scoped_variable&) = delete;
  scoped_variable& operator=(const scoped_variable&) = delete;

 private:
  std::string name_;
  std::optional<std::string> before_;
};

// A new empty directory that, for as long as this lives, is the working directory and the root of
// drive D:. The variables that steer the system (TDX, PAGESIZE and so on) start unset.
class scratch_directory {
 public:
  scratch_directory();
  ~scratch_directory();
  scratch_directory(const scratch_directory&) = delete;
  scratch_directory& operator=(const scratch_directory&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path before_;
  std::list<scoped_variable> variables_;
};

// Whole files by host path. Writing makes the directories on the way; a missing file reads as
// empty.
void write_file(const std::filesystem::path& path, std::string_view content);
std::string read_file(const std::filesystem::path& path);

// Every file under a directory, by path; and the directory made to hold just those files again.
using file_snapshot = std::map<std::filesystem::path, std::string>;
file_snapshot snapshot(const std::filesystem::path& top);
void restore(const file_snapshot& files, const std::filesystem::path& top);

}  // namespace qrx::testing
