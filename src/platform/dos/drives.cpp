/*
 * Keeps one table for the whole process that gives drive letters a host root and a current
 * directory, and uses it to turn DOS paths into host paths and back. The table is filled at its
 * first use. Going in, a path picks a drive and a starting directory and is then followed
 * component by component; going out, the drive's root is cut off and the separators are turned.
 * Where the host's working directory must move too, `chdir` comes before the table is changed, so
 * a failure leaves both as they were.
 */
#include "platform/dos/drives.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "platform/dos/host_names.h"
#include "platform/dos/paths.h"

namespace qrx::dos {
namespace {

constexpr int drive_c = 3;
constexpr int drive_z = 26;

// Both are absolute host paths, and empty for a letter that names no drive.
struct mapped_drive {
  std::string root;
  std::string directory;
};

struct drive_table {
  // Indexed by the drive number itself, so slot 0 stays unused.
  std::array<mapped_drive, drive_z + 1> by_number;
  int current = drive_z;

  mapped_drive& operator[](int drive) { return by_number[static_cast<std::size_t>(drive)]; }
  // The range is tested before the lookup, so the 0 that `drive_number` gives may be passed in.
  bool has(int drive) { return drive >= 1 && drive <= drive_z && !(*this)[drive].root.empty(); }
};

// What follows the root and its separator; nothing when the path lies outside the root.
std::optional<std::string_view> below(std::string_view root, std::string_view host_path) {
  if (root.empty() || !host_path.starts_with(root)) return std::nullopt;
  const std::string_view rest = host_path.substr(root.size());
  // A root such as "/" brings its own separator. After others one has to follow, so that
  // "/srv/mdbx" does not count as lying below "/srv/mdb".
  if (rest.empty() || root.ends_with('/')) return rest;
  if (rest.starts_with('/')) return rest.substr(1);
  return std::nullopt;
}

// Z: has the root "/", so it is the answer when no other root fits. Counting down with `>=` gives
// a tie to the lower letter: with C: and Z: both at "/", "/home" is shown on C:.
int drive_showing(drive_table& table, std::string_view host_path) {
  int best = drive_z;
  for (int drive = drive_z; drive >= 1; --drive) {
    const std::string& root = table[drive].root;
    if (below(root, host_path) && root.size() >= table[best].root.size()) best = drive;
  }
  return best;
}

// "D=/srv/mdb". Should the directory be missing, the letter names no drive, even if it is C.
void map_drive(drive_table& table, std::string_view setting) {
  if (setting.size() < 2 || setting[1] != '=') return;
  const int drive = drive_number(setting[0]);
  // Z: has to keep the root "/", on which `drive_showing` falls back.
  if (drive == 0 || drive == drive_z) return;
  const auto root = real_path(std::string(setting.substr(2)));
  table[drive] = root && is_host_directory(*root) ? mapped_drive{*root, *root} : mapped_drive{};
}

drive_table read_drives() {
  drive_table table;
  table[drive_c] = table[drive_z] = {"/", "/"};
  if (const char* settings = std::getenv("QRX_DRIVES")) {
    for (const std::string_view setting : split_at(settings, ";")) map_drive(table, setting);
  }
  // Should the working directory be gone, relative paths must lead nowhere rather than to the root.
  const std::string working = real_path(".").value_or("/proc/self/cwd");
  table.current = drive_showing(table, working);
  table[table.current].directory = working;
  return table;
}

drive_table& drives() {
  // Never destroyed, so that a destructor that runs at exit can still name a file.
  static auto& table = *new drive_table(read_drives());
  return table;
}

std::string shown_on(int drive, std::string_view host_path) {
  std::string path = {drive_letter(drive), ':', '\\'};
  path += below(drives()[drive].root, host_path).value_or(host_path);
  std::ranges::replace(path, '/', '\\');
  return path;
}

bool is_host_path(std::string_view path) { return path.starts_with('/'); }

// The drive on which the path is to be followed.
int drive_of(std::string_view path) {
  if (is_host_path(path)) return drive_z;
  return has_drive(path) ? drive_number(path[0]) : drives().current;
}

// The drive on which a path, once followed, belongs.
int home_drive(std::string_view path, std::string_view host_path) {
  return is_host_path(path) ? drive_showing(drives(), host_path) : drive_of(path);
}

std::string follow(std::string place, std::string_view components) {
  for (const std::string_view name : split_at(components, "\\/")) {
    if (name == "..") {
      // Links are resolved first, so ".." leaves the directory that a link leads to, not the one
      // that holds the link.
      place = parent_path(real_path(place).value_or(place));
    } else if (!name.empty() && name != ".") {
      place = child_path(place, spelling_in(place, name).value_or(std::string(name)));
    }
  }
  return place;
}

}  // namespace

int drive_number(char letter) {
  if (letter >= 'a' && letter <= 'z') return letter - 'a' + 1;
  return letter >= 'A' && letter <= 'Z' ? letter - 'A' + 1 : 0;
}

char drive_letter(int drive) { return static_cast<char>('A' + drive - 1); }

int current_drive() { return drives().current; }

bool select_drive(int drive) {
  if (!drives().has(drive) || ::chdir(drives()[drive].directory.c_str()) != 0) return false;
  drives().current = drive;
  return true;
}

std::optional<std::string> drive_directory(int drive) {
  if (!drives().has(drive)) return std::nullopt;
  return shown_on(drive, drives()[drive].directory).substr(2);
}

std::string current_directory() {
  return shown_on(current_drive(), drives()[current_drive()].directory);
}

bool change_directory(std::string_view path) {
  const auto host_path = to_host_path(path);
  if (!host_path || !is_host_directory(*host_path)) return false;
  const int drive = home_drive(path, *host_path);
  // With D: at "/srv/mdb", "D:\.." leads to "/srv", which D: cannot show.
  if (!below(drives()[drive].root, *host_path)) return false;
  // For another drive the directory is only noted; `select_drive` enters it later.
  if (drive == current_drive() && ::chdir(host_path->c_str()) != 0) return false;
  drives()[drive].directory = *host_path;
  return true;
}

std::optional<std::string> full_path(std::string_view path) {
  const auto host_path = to_host_path(path);
  if (!host_path) return std::nullopt;
  const int drive = home_drive(path, *host_path);
  // A path that climbed out of its drive's root is shown on whichever drive fits best.
  if (below(drives()[drive].root, *host_path)) return shown_on(drive, *host_path);
  return from_host_path(*host_path);
}

std::optional<std::string> to_host_path(std::string_view path) {
  const int drive = drive_of(path);
  if (path.empty() || path.find('\0') != std::string_view::npos || !drives().has(drive)) {
    return std::nullopt;
  }
  if (!is_host_path(path) && has_drive(path)) path.remove_prefix(2);
  // With the letter cut off, "D:\WORK" starts at the root of D:, "D:WORK" at its current
  // directory, and "D:" alone is that directory.
  const bool from_root = !path.empty() && is_separator(path.front());
  return follow(from_root ? drives()[drive].root : drives()[drive].directory, path);
}

std::string from_host_path(std::string_view host_path) {
  return shown_on(drive_showing(drives(), host_path), host_path);
}

// Directories chosen on drives other than the current one are lost, since the new table starts
// those at their roots.
void reload_drives() { drives() = read_drives(); }

}  // namespace qrx::dos
