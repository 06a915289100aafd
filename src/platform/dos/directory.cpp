#include "platform/dos/directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/dos/drives.h"
#include "platform/dos/host_names.h"
#include "platform/dos/paths.h"

namespace qrx::dos {
namespace {

std::optional<host_status> look_up(std::string_view path) {
  const auto host_path = to_host_path(path);
  return host_path ? status_of(*host_path) : std::nullopt;
}

// Only the latest '*' ever needs to take more, so the time is at worst the product of the lengths.
bool matches(std::string_view name, std::string_view pattern) {
  std::size_t in_name = 0;
  std::size_t in_pattern = 0;
  std::size_t after_star = 0;
  std::size_t star_took_until = 0;
  while (in_name < name.size()) {
    const char wanted = in_pattern < pattern.size() ? pattern[in_pattern] : '\0';
    if (wanted == '*') {
      after_star = ++in_pattern;
      star_took_until = in_name;
    } else if (wanted == '?' || wanted == name[in_name]) {
      ++in_pattern;
      ++in_name;
    } else if (after_star != 0) {
      in_pattern = after_star;
      in_name = ++star_took_until;
    } else {
      return false;
    }
  }
  return pattern.find_first_not_of('*', in_pattern) == std::string_view::npos;
}

// A final ".*" also stands for no extension at all.
bool matches_file_pattern(std::string_view name, std::string_view pattern) {
  return matches(name, pattern) ||
         (pattern.ends_with(".*") && matches(name, pattern.substr(0, pattern.size() - 2)));
}

std::vector<std::string> names_matching(const std::string& directory, std::string_view pattern) {
  const std::string folded_pattern = folded(pattern);
  std::vector<std::pair<std::string, std::string>> by_folded_name;
  for (const std::string& name : names_in(directory)) {
    const std::string key = folded(name);
    if (matches_file_pattern(key, folded_pattern)) by_folded_name.emplace_back(key, name);
  }
  std::ranges::sort(by_folded_name);

  std::vector<std::string> names;
  names.reserve(by_folded_name.size());
  for (auto& [key, name] : by_folded_name) names.push_back(std::move(name));
  return names;
}

std::optional<std::string> program_named(const std::string& directory, std::string_view name) {
  constexpr std::string_view extension = ".EXE";
  if (!folded(name).ends_with(extension)) return std::nullopt;
  auto program = spelling_in(directory, name.substr(0, name.size() - extension.size()));
  if (!program) return std::nullopt;
  const std::string path = child_path(directory, *program);
  if (is_host_directory(path) || ::access(path.c_str(), X_OK) != 0) return std::nullopt;
  return program;
}

std::vector<std::string> names_selected(const std::string& directory, std::string_view pattern) {
  if (has_wildcard(pattern)) return names_matching(directory, pattern);
  if (pattern.empty() || pattern == "." || pattern == "..") return {};
  if (auto name = spelling_in(directory, pattern)) return {*name};
  if (auto program = program_named(directory, pattern)) return {*program};
  return {};
}

}  // namespace

std::vector<directory_entry> scan_directory(std::string_view pattern) {
  const std::string_view prefix = directory_prefix(pattern);
  const auto directory = to_host_path(prefix.empty() ? "." : prefix);
  if (!directory || pattern.find('\0') != std::string_view::npos) return {};

  std::vector<directory_entry> entries;
  for (std::string& name : names_selected(*directory, base_name(pattern))) {
    const auto status = status_of(child_path(*directory, name));
    if (status && (S_ISREG(status->st_mode) || S_ISDIR(status->st_mode))) {
      entries.push_back({std::move(name), S_ISDIR(status->st_mode)});
    }
  }
  return entries;
}

bool is_file(std::string_view path) {
  const auto status = look_up(path);
  return status && S_ISREG(status->st_mode);
}

bool is_directory(std::string_view path) {
  const auto status = look_up(path);
  return status && S_ISDIR(status->st_mode);
}

bool is_directory_itself(std::string_view path) {
  const auto host_path = to_host_path(path);
  struct stat status;
  return host_path && ::lstat(host_path->c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool can_enter(std::string_view path) {
  const auto host_path = to_host_path(path);
  return host_path && is_host_directory(child_path(*host_path, "."));
}

bool is_same_file(std::string_view a, std::string_view b) {
  const auto first = look_up(a);
  const auto second = look_up(b);
  return first && second && first->st_dev == second->st_dev && first->st_ino == second->st_ino;
}

bool make_directory(std::string_view path) {
  const auto host_path = to_host_path(path);
  return host_path && ::mkdir(host_path->c_str(), S_IRWXU | S_IRWXG | S_IRWXO) == 0;
}

bool remove_directory(std::string_view path) {
  const auto host_path = to_host_path(path);
  return host_path && ::rmdir(host_path->c_str()) == 0;
}

bool remove_file(std::string_view path) {
  const auto host_path = to_host_path(path);
  return host_path && ::unlink(host_path->c_str()) == 0;
}

bool rename_file(std::string_view from, std::string_view to) {
  const auto host_from = to_host_path(from);
  const auto host_to = to_host_path(to);
  return host_from && host_to && ::rename(host_from->c_str(), host_to->c_str()) == 0;
}

bool rename_to_free_name(std::string_view from, std::string_view to) {
  const auto host_from = to_host_path(from);
  const auto host_to = to_host_path(to);
  if (!host_from || !host_to) return false;
  if (::renameat2(AT_FDCWD, host_from->c_str(), AT_FDCWD, host_to->c_str(), RENAME_NOREPLACE) ==
      0) {
    return true;
  }
  // Where the disk cannot refuse to replace, the name is looked at first: another program could
  // still take it in between.
  if (errno != EINVAL && errno != ENOSYS) return false;
  struct stat taken;
  return ::lstat(host_to->c_str(), &taken) != 0 && errno == ENOENT &&
         ::rename(host_from->c_str(), host_to->c_str()) == 0;
}

bool commit_name(std::string_view path) {
  const auto host_path = to_host_path(path);
  if (!host_path) return false;
  const int directory = ::open(parent_path(*host_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Nothing more can be done for a directory that may not be read, or on a disk without the means.
  if (directory < 0) return errno == EACCES;
  const bool committed = ::fsync(directory) == 0 || errno == EINVAL;
  ::close(directory);
  return committed;
}

std::optional<std::uint64_t> free_bytes(std::string_view path) {
  auto place = to_host_path(path);
  if (!place) return std::nullopt;
  while (*place != "/" && !is_host_directory(*place)) *place = parent_path(*place);
  struct statvfs disk;
  if (::statvfs(place->c_str(), &disk) != 0) return std::nullopt;
  return std::uint64_t{disk.f_bavail} * disk.f_frsize;
}

std::optional<std::string> volume_label(int drive) {
  if (!drive_directory(drive)) return std::nullopt;
  const auto root = to_host_path(std::string{drive_letter(drive), ':', '\\'});
  if (!root || *root == "/") return std::nullopt;
  return last_name(*root);
}

}  // namespace qrx::dos
