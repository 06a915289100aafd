/*
 * Wraps the host's file calls and finds the entry of a directory whose name matches a given one
 * regardless of ASCII case. A lookup first asks the host for the exact name, then tries a listing
 * remembered per directory, and reads the directory again only when that listing has no usable
 * answer and its time stamp can't vouch for it. The listings live in one static map that lasts
 * until the process ends.
 */
#include "platform/dos/host_names.h"

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <unordered_map>

#include "platform/owner.h"

namespace qrx::dos {
namespace {

// The programs change the case of the names they are given, so without a memory of a directory
// each of its files would cost a reading of all of it.
struct listing {
  std::unordered_map<std::string, std::string> spellings;  // by folded name
  host_status directory{};                                 // as it was before the reading
  bool settled = false;  // any later change is sure to show in the directory's time stamp
};

constexpr std::size_t most_listings = 64;
constexpr std::time_t coarsest_time_stamp = 2;  // seconds

listing& listing_of(const std::string& directory) {
  // Never destroyed, so that a destructor that runs at exit can still name a file.
  static auto& listings = *new std::unordered_map<std::string, listing>;
  // Clearing ends every reference handed out earlier, so a caller may keep its listing only until
  // the next call.
  if (listings.size() >= most_listings && !listings.contains(directory)) listings.clear();
  return listings[directory];
}

bool is_current(const listing& known, const host_status& now) {
  const host_status& then = known.directory;
  // Device and inode catch another directory put at the same path. A new listing has `settled`
  // false, so its first use leads to a reading.
  return known.settled && then.st_dev == now.st_dev && then.st_ino == now.st_ino &&
         then.st_ctim.tv_sec == now.st_ctim.tv_sec && then.st_ctim.tv_nsec == now.st_ctim.tv_nsec;
}

listing read_listing(const std::string& directory, const host_status& status) {
  // The status comes from before the reading, so a change during it leaves a different stamp. With
  // a directory changed at second 100, a reading at 102 is not settled (2 > 2 is false), one at
  // 103 is.
  listing read{.directory = status,
               .settled = std::time(nullptr) - status.st_ctim.tv_sec > coarsest_time_stamp};
  for (const std::string& name : names_in(directory)) {
    std::string& spelling = read.spellings[folded(name)];
    // The result doesn't depend on the host's order: of "Readme" and "README", the second stays,
    // as 'E' sorts before 'e'.
    if (spelling.empty() || name < spelling) spelling = name;
  }
  return read;
}

bool has_entry(const std::string& directory, std::string_view name) {
  host_status status;
  // `lstat`, so a link that leads nowhere still counts as an entry.
  return ::lstat(child_path(directory, name).c_str(), &status) == 0;
}

std::optional<std::string> listed_spelling(const listing& known, std::string_view name) {
  const auto found = known.spellings.find(folded(name));
  if (found == known.spellings.end()) return std::nullopt;
  return found->second;
}

}  // namespace

std::optional<host_status> status_of(const std::string& path) {
  host_status status;
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return status;
}

bool is_symbolic_link(const std::string& path) {
  host_status status;
  return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

bool is_host_directory(const std::string& path) {
  const auto status = status_of(path);
  return status && S_ISDIR(status->st_mode);
}

std::optional<std::string> real_path(const std::string& path) {
  const owner<char, std::free> resolved(::realpath(path.c_str(), nullptr));
  if (!resolved) return std::nullopt;
  return resolved.get();
}

std::string child_path(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (!path.ends_with('/')) path += '/';
  path += name;
  return path;
}

std::string parent_path(std::string_view path) {
  // "/a/b" gives "/a"; for "/a" the slash is at 0, and the minimum of 1 keeps "/".
  return std::string(path.substr(0, std::max<std::size_t>(path.rfind('/'), 1)));
}

std::string last_name(std::string_view path) {
  return std::string(path.substr(path.rfind('/') + 1));
}

std::vector<std::string_view> split_at(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const std::size_t end = text.find_first_of(separators);
    // "a//b" split at "/" gives "a", "" and "b"; empty text gives one empty piece. The pieces
    // point into the caller's text.
    pieces.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return pieces;
    text.remove_prefix(end + 1);
  }
}

std::string folded(std::string_view name) {
  std::string capitals(name);
  for (char& c : capitals) {
    // Bytes outside a to z stay as they are, whatever the locale.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return capitals;
}

std::vector<std::string> names_in(const std::string& directory) {
  std::vector<std::string> names;
  DIR* entries = ::opendir(directory.c_str());
  // A directory that can't be opened looks the same as an empty one.
  if (entries == nullptr) return names;
  while (const dirent* entry = ::readdir(entries)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(entries);
  return names;
}

std::optional<std::string> spelling_in(const std::string& directory, std::string_view name) {
  if (has_entry(directory, name)) return std::string(name);

  listing& known = listing_of(directory);
  // A remembered spelling needs just one `lstat` to confirm it; the directory's stamp matters only
  // when the name is unknown or its entry is gone.
  if (auto spelling = listed_spelling(known, name); spelling && has_entry(directory, *spelling)) {
    return spelling;
  }
  const auto status = status_of(directory);
  if (!status) return std::nullopt;
  if (!is_current(known, *status)) known = read_listing(directory, *status);
  return listed_spelling(known, name);
}

}  // namespace qrx::dos
